// Lexer runtime.
