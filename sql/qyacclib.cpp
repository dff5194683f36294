// Parser runtime and compiled-table registry.
