// The named exceptions carry the class library's texts and all derive from
// the base class that handlers catch.
#include "platform/data/exceptions.h"

#include <gtest/gtest.h>

#include <functional>
#include <typeinfo>

namespace zl::data {
namespace {

// Each case raises through one helper and is caught as the shared base class, so one catch checks
// the exact dynamic type by typeid and that Message and what() give the same text.
TEST(ExceptionsTest, RaisersGiveTheirClassAndText) {
  const struct {
    std::function<void()> raise;
    const std::type_info& type;
    const char* text;
  } cases[] = {
      {[] { Abort(); }, typeid(EAbort),
       "Op\xE9ration abandonn\xE9"
       "e"},
      {[] { RaiseListIndexError(-1); }, typeid(EListError), "Index de liste hors limites (-1)"},
      {[] { RaiseInvalidOp(); }, typeid(EInvalidOp),
       "Op\xE9ration en virgule flottante incorrecte"},
      {[] { RaiseZeroDivide(); }, typeid(EZeroDivide), "Division par z\xE9ro"},
      {[] { RaiseOverflow(); }, typeid(EOverflow),
       "D\xE9"
       "bordement de virgule flottante"},
      {[] { RaiseDivByZero(); }, typeid(EDivByZero), "Division par z\xE9ro"},
  };
  for (const auto& c : cases) {
    try {
      c.raise();
      // Reached only when a raiser returns without throwing; the case's text names which one.
      ADD_FAILURE() << c.text;
    } catch (const Exception& e) {
      EXPECT_EQ(typeid(e), c.type);
      EXPECT_EQ(e.Message(), c.text);
      EXPECT_STREQ(e.what(), c.text);
    }
  }
  // These last checks catch by intermediate base classes, so each exception sits under its family
  // as well as under Exception.
  EXPECT_THROW(RaiseZeroDivide(), EMathError);
  EXPECT_THROW(RaiseDivByZero(), EIntError);
  EXPECT_THROW(throw EFOpenError("x"), EStreamError);
}

}  // namespace
}  // namespace zl::data
