// Memo operations on work areas: open, add, read into lines, edit through
// the text-file device, copy between tables, and their errors.
#include <string>

#include "memo_test_support.h"
#include "platform/os/testing.h"
#include "storage/engine_errors.h"
#include "storage/xexpr.h"

namespace zl::storage {
namespace {

using test::Pattern;
using zl::test::ReadFile;
using MemoOpsTest = test::MemoTest;

std::vector<std::string> Lines() {
  std::vector<std::string> out;
  for (const TMemoLine& l : MemoState().Lines) out.push_back(l.Text + "|" + std::to_string(l.End));
  return out;
}

TEST_F(MemoOpsTest, CreateDbfMakesTheMemoFileOfItsVersion) {
  MakeTable("t3", 0x83);
  MakeTable("t4", 0x8B);
  MakeTable("tf", 0xF5);
  EXPECT_EQ(ReadFile("t3.DBT").size(), 513u);
  EXPECT_EQ(ReadFile("t4.DBT").size(), 24u);
  EXPECT_EQ(ReadFile("tf.FPT").size(), 512u);
}

TEST_F(MemoOpsTest, AddMemoBlocks) {
  MakeTable("t", 0x83);
  OpenArea(1, "t");
  EXPECT_EQ(AddMemo(""), 0);
  EXPECT_EQ(AddMemo("  \r\n "), 0);
  EXPECT_EQ(Engine().LastError, 0);
  EXPECT_EQ(AddMemo("first   \r\n"), 1);
  EXPECT_EQ(AddMemo(Pattern(510, 's')), 2);
  EXPECT_EQ(AddMemo(Pattern(511, 'o')), 3);  // with its 0x1A: one block
  EXPECT_EQ(AddMemo(Pattern(512, 'l')), 4);  // two blocks
  EXPECT_EQ(AddMemo("next"), 6);
  EXPECT_EQ(MemoAt(1), "first");
  EXPECT_EQ(MemoAt(3), Pattern(511, 'o'));
  EXPECT_EQ(MemoAt(4), Pattern(512, 'l'));
}

TEST_F(MemoOpsTest, Errors) {
  // No table in the area.
  Engine().CurrentArea = 2;
  EXPECT_EQ(AddMemo("x"), 0);
  EXPECT_EQ(Engine().LastError, 215);
  // A table without memo file.
  MakeTable("t", 0x8B);
  OpenArea(1, "t");
  MemoDriver().OpenMemofile("t");
  EXPECT_EQ(Engine().LastError, 1007);
  CloseMemofile();
  EXPECT_EQ(AddMemo("x"), 0);
  EXPECT_EQ(Engine().LastError, 1019);
  EXPECT_EQ(CreateBlobDescriptor(false, 0, bmRead), 0);
  EXPECT_EQ(Engine().LastError, 1019);
  // A missing memo file.
  std::remove("t.DBT");
  OpenMemofile("t");
  EXPECT_EQ(Engine().LastError, 2);
  EXPECT_EQ(Engine().ErrorContext, "Memo file not found: t.DBT [USE]");
  EXPECT_EQ(CurrentMemo(), nullptr);
  // A memo file that cannot be created.
  CreateMemofile("nodir/x.dbt", 0x8B, 512, "CreateDBF");
  EXPECT_EQ(Engine().LastError, 3);
  EXPECT_EQ(Engine().ErrorContext, "Cannot create memo file nodir/x.dbt [CreateDBF]");
}

TEST_F(MemoOpsTest, UseFailsWithoutItsMemoFile) {
  MakeTable("t", 0xF5);
  std::remove("t.FPT");
  EXPECT_FALSE(USE("t"));
  EXPECT_EQ(Engine().LastError, 2);
  EXPECT_EQ(CurrentArea(), nullptr);
  EXPECT_EQ(CurrentMemo(), nullptr);
}

TEST_F(MemoOpsTest, LockFailureIsReported) {
  MakeTable("t", 0x8B);
  OpenArea(1, "t", false);
  zl::os::File other;
  ASSERT_EQ(other.Open("t.DBT", 66), 0);
  ASSERT_EQ(other.Lock(Engine().LockBase, 1), 0);
  EXPECT_EQ(AddMemo("x"), 0);
  EXPECT_EQ(Engine().LastError, 1017);
  EXPECT_EQ(Engine().ErrorContext, " [AddMemo]");
  other.Close();
  EXPECT_EQ(AddMemo("x"), 1);
}

TEST_F(MemoOpsTest, GetMemoCutsLines) {
  MakeTable("t", 0x8B);
  OpenArea(1, "t");
  AppendRecord("a", AddMemo("one\r\ntwo\rthree\nsoft\x8D\nlast"));
  ASSERT_TRUE(GetMemo(2));
  EXPECT_EQ(Lines(),
            (std::vector<std::string>{"one|13", "two|13", "three|13", "soft|141", "last|13"}));
  // Long lines break after their last blank, or at the width.
  MemoState().WordWrap = true;
  MemoState().WrapWidth = 10;
  const std::string text = "abc defgh ijklmnopqrstuvwxyz end";
  AppendRecord("b", AddMemo(text));
  ASSERT_TRUE(GetMemo(2));
  EXPECT_EQ(Lines(), (std::vector<std::string>{"abc defgh |141", "ijklmnopqr|141", "stuvwxyz |141",
                                               "end|13"}));
  EXPECT_EQ(JoinMemoLines(), text);
  // Without word wrap the width is 254.
  MemoState().WordWrap = false;
  AppendRecord("c", AddMemo(Pattern(300, 'w')));
  ASSERT_TRUE(GetMemo(2));
  ASSERT_EQ(MemoState().Lines.size(), 2u);
  EXPECT_EQ(MemoState().Lines[0].Text.size(), 254u);
  // No memo, or a block past the end: no lines.
  AppendRecord("d", 0);
  ASSERT_TRUE(GetMemo(2));
  EXPECT_TRUE(MemoState().Lines.empty());
  AppendRecord("e", 900);
  ASSERT_TRUE(GetMemo(2));
  EXPECT_TRUE(MemoState().Lines.empty());
}

// Output through the text-file device becomes the field's memo; append
// keeps what was there; input gives the lines back.
TEST_F(MemoOpsTest, TextFileDeviceRoundTrip) {
  for (uint8_t version : {0x83, 0x8B, 0xF5}) {
    SCOPED_TRACE(version);
    StartTable("t", version);
    AppendRecord("a", 0);
    TMemoTextFile f;
    MemoDriver().AssignMemo(f, 2);
    ASSERT_TRUE(MemoRewrite(f));
    MemoWrite(f, "line 1\r\nline");
    MemoWrite(f, " 2\r\n");
    ASSERT_TRUE(MemoCloseFile(f)) << GetErrorText();
    const uint32_t first = MemoBlock(1);
    EXPECT_NE(first, 0u);
    EXPECT_EQ(MemoAt(first), "line 1\r\nline 2");
    ASSERT_TRUE(MemoAppend(f));
    MemoWrite(f, "\r\nline 3");
    ASSERT_TRUE(MemoCloseFile(f)) << GetErrorText();
    EXPECT_EQ(MemoAt(MemoBlock(1)), "line 1\r\nline 2\r\nline 3");
    ASSERT_TRUE(MemoReset(f));
    std::string line;
    std::vector<std::string> read;
    while (MemoReadLn(f, line)) read.push_back(line);
    EXPECT_EQ(read, (std::vector<std::string>{"line 1", "line 2", "line 3"}));
    EXPECT_TRUE(MemoCloseFile(f));
    // Emptied: the field holds no memo.
    ASSERT_TRUE(MemoRewrite(f));
    ASSERT_TRUE(MemoCloseFile(f));
    EXPECT_EQ(MemoBlock(1), 0u);
  }
}

// What the expression unit makes of a memo field through the driver table
// alone: the lines joined without line breaks, cut to 255 characters.
TEST_F(MemoOpsTest, LinesThroughTheDriverForAnExpression) {
  MakeTable("t", 0x8B);
  OpenArea(1, "t");
  const std::string longLine = Pattern(300, 'q') + " tail";
  AppendRecord("a", static_cast<uint32_t>(AddMemo("first\r\nsecond line\r\n" + longLine)));
  TMemoTextFile f;
  MemoDriver().AssignMemo(f, 2);
  ASSERT_TRUE(f.Reset(f));
  std::string value, line;
  while (f.ReadLn(f, line)) value += line;
  EXPECT_TRUE(f.Close(f));
  EXPECT_EQ(value, "firstsecond line" + longLine);
  // Without a memo file the device fails, recorded, without crashing.
  CloseMemofile();
  MemoDriver().AssignMemo(f, 2);
  EXPECT_FALSE(f.Reset(f));
  EXPECT_EQ(Engine().LastError, 1019);
}

// An expression of one memo field: type M, width 256, the memo text
// without line breaks cut to 255 characters; also through an alias.
TEST_F(MemoOpsTest, MemoFieldExpression) {
  ResetParserUnit();
  MakeTable("t", 0x8B);
  OpenArea(1, "t");
  const std::string text = "first\r\nsecond\r\n" + Pattern(300, 'p');
  AppendRecord("a", static_cast<uint32_t>(AddMemo(text)));
  AppendRecord("b", 0);
  GO(1);
  Select(2);
  for (const char* expression : {"NOTE", "T->NOTE"}) {
    SCOPED_TRACE(expression);
    Select(std::string(expression) == "NOTE" ? 1 : 2);
    TCompiledExpression* e = AssignExpr(expression);
    ASSERT_NE(e, nullptr) << GetErrorText();
    EXPECT_EQ(e->ResultType, 'M');
    EXPECT_EQ(e->Width, 256);
    EXPECT_EQ(CopyResultText(EvaluateExpr(e)), ("firstsecond" + Pattern(300, 'p')).substr(0, 255));
    FreeExpr(e);
  }
  Select(1);
  GO(2);
  TCompiledExpression* e = AssignExpr("NOTE");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(CopyResultText(EvaluateExpr(e)), "");
  FreeExpr(e);
  ResetParserUnit();
}

// A headed memo is rewritten in place when it still fits; 0x83 and FPT
// memos always go to the end.
TEST_F(MemoOpsTest, EditMemoPlacement) {
  for (uint8_t version : {0x83, 0x8B, 0xF5}) {
    SCOPED_TRACE(version);
    StartTable("e", version);
    const int32_t block = AddMemo(Pattern(100, 'x'));
    AppendRecord("a", static_cast<uint32_t>(block));
    const int32_t neighbour = AddMemo("neighbour");
    SplitMemoLines("short");
    const int32_t edited = EditMemo(2);
    EXPECT_EQ(edited == block, version == 0x8B);
    EXPECT_EQ(MemoAt(static_cast<uint32_t>(edited)), "short");
    EXPECT_EQ(MemoAt(static_cast<uint32_t>(neighbour)), "neighbour");
  }
}

TEST_F(MemoOpsTest, EditMemoNeedsDiskSpace) {
  MakeTable("t", 0x8B);
  OpenArea(1, "t");
  AppendRecord("a", 0);
  SplitMemoLines(Pattern(5000, 'x'));
  zl::os::SetDiskFreeOverride(4 * 1024);
  EXPECT_EQ(EditMemo(2), 0);
  EXPECT_EQ(Engine().LastError, 1004);
  zl::os::SetDiskFreeOverride(-1);
  EXPECT_NE(EditMemo(2), 0);
}

// Copies between every pair of forms, at the end or at the same block.
TEST_F(MemoOpsTest, CopyMemoConvertsBetweenForms) {
  const uint8_t versions[] = {0x83, 0x8B, 0xF5};
  int n = 0;
  for (uint8_t from : versions) {
    for (uint8_t to : versions) {
      for (bool same : {false, true}) {
        SCOPED_TRACE(std::to_string(from) + " -> " + std::to_string(to) + (same ? " same" : ""));
        const std::string src = "s" + std::to_string(n), dst = "d" + std::to_string(n++);
        MakeTable(src, from);
        MakeTable(dst, to);
        OpenArea(1, src);
        AddMemo("filler");
        const int32_t block = AddMemo("copied\r\ntext");
        OpenArea(2, dst);
        const int32_t copied = same ? MemoDriver().CopyMemoSameBlock(1, -block)
                                    : MemoDriver().CopyMemoAppend(1, block);
        ASSERT_NE(copied, 0) << GetErrorText();
        if (same) {
          EXPECT_EQ(copied, block);
        }
        EXPECT_EQ(MemoAt(static_cast<uint32_t>(copied)), "copied\r\ntext");
        EXPECT_EQ(CopyMemo(1, 0, false), 0);
        // A later append goes past the copy.
        const int32_t next = AddMemo("after");
        EXPECT_GT(next, copied);
        EXPECT_EQ(MemoAt(static_cast<uint32_t>(copied)), "copied\r\ntext");
        CloseAreas();
      }
    }
  }
}

// Memo text passes through the table's transforms; block headers do not.
TEST_F(MemoOpsTest, TransformsApplyToTheTextOnly) {
  MakeTable("t", 0x8B);
  auto flip = [](uint8_t* p, size_t n) {
    for (size_t i = 0; i < n; ++i) p[i] ^= 0x55;
  };
  OpenArea(1, "t");
  CloseMemofile();
  Area().Dbf.WriteHook = flip;
  Area().Dbf.ReadHook = flip;
  OpenMemofile("t");
  const int32_t block = AddMemo("secret");
  EXPECT_EQ(MemoAt(static_cast<uint32_t>(block)), "secret");
  const std::string file = ReadFile("t.DBT");
  EXPECT_EQ(file.substr(512, 2), "\xFF\xFF");
  EXPECT_EQ(file.find("secret"), std::string::npos);
}

}  // namespace
}  // namespace zl::storage

namespace zl::storage {
namespace {

// LOCATE on a memo field reads each record's memo line by line and finds a
// line containing the search text; CONTINUE goes on from the next record.
TEST_F(MemoOpsTest, LocateSearchesMemoLines) {
  MakeTable("t", 0x8B);
  OpenArea(1, "t");
  AppendRecord("a", static_cast<uint32_t>(AddMemo("red apple\r\ngreen pear")));
  AppendRecord("b", 0);
  AppendRecord("c", static_cast<uint32_t>(AddMemo("a Green field")));
  LOCATE("NOTE", "green");
  EXPECT_EQ(RecNo(), 1) << GetErrorText();
  Continue();  // case-sensitive: "Green" is not a match
  EXPECT_TRUE(dEOF()) << GetErrorText();
  LOCATE("NOTE NOCASE", "green");
  EXPECT_EQ(RecNo(), 1) << GetErrorText();
  Continue();
  EXPECT_EQ(RecNo(), 3);
  Continue();
  EXPECT_TRUE(dEOF());
  EXPECT_EQ(Engine().LastError, 0) << GetErrorText();
  // Without a memo unit the search is refused.
  MemoDriver().AssignMemo = nullptr;
  LOCATE("NOTE", "green");
  EXPECT_EQ(Engine().LastError, 220);
  EXPECT_EQ(Engine().ErrorContext, "MEMO unit not linked in [Count/Sum/Continue]");
}

}  // namespace
}  // namespace zl::storage
