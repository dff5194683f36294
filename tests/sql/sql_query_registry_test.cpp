// The query's dataset registry: aliases and their checks, the datasets the
// registry follows (a destroyed one takes its items along, a registry gone
// first leaves nothing behind), lookups by name, and the datasets the check
// made, freed the last one first.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/data/exceptions.h"
#include "platform/data/memdataset.h"
#include "sql/sql_helpers.h"
#include "sql/sql_query.h"

namespace zl::sql::test {
namespace {

// A dataset that reports its destruction.
class WatchedDataSet : public data::TMemoryDataSet {
 public:
  WatchedDataSet(std::string name, std::function<void(const std::string&)> on_destroy)
      : on_destroy_(std::move(on_destroy)) {
    SetName(std::move(name));
  }
  ~WatchedDataSet() override { on_destroy_(Name()); }

 private:
  std::function<void(const std::string&)> on_destroy_;
};

std::unique_ptr<data::TMemoryDataSet> Named(const std::string& name) {
  auto dataset = std::make_unique<data::TMemoryDataSet>();
  dataset->SetName(name);
  return dataset;
}

// The aliases of the registry in order.
std::vector<std::string> Aliases(const TQueryDataSets& registry) {
  std::vector<std::string> out;
  for (int i = 0; i < registry.Count(); ++i) out.push_back(registry.Items(i).Alias());
  return out;
}

// The message of the exception `action` raises, with "query:" in front when
// it is an ExQueryError; "" when it raises none.
template <typename F>
std::string ErrorOf(F&& action) {
  try {
    action();
  } catch (const ExQueryError& e) {
    return "query:" + e.Message();
  } catch (const data::Exception& e) {
    return e.Message();
  }
  return "";
}

TEST(DataSetRegistry, AliasesAndTheirChecks) {
  TCustomSqlQuery query;
  TQueryDataSets& registry = query.DataSets();
  auto article = Named("tarticle");
  auto stock = Named("stock");

  // An empty alias takes the component name; a given one stays.
  TQueryDataSetItem& first = registry.Add();
  first.SetDataSet(article.get());
  EXPECT_EQ(first.Alias(), "tarticle");
  TQueryDataSetItem& second = registry.Add();
  second.SetAlias("S");
  second.SetDataSet(stock.get());
  EXPECT_EQ(second.Alias(), "S");

  // Its own alias again, and an alias differing only in case (accented
  // letters included), are refused; the item keeps its alias.
  EXPECT_EQ(ErrorOf([&] { second.SetAlias("S"); }), "query:Alias already exists");
  EXPECT_EQ(ErrorOf([&] { second.SetAlias("TARTICLE"); }), "query:Alias already exists");
  registry.Add().SetAlias("\xC9tiquette");  // Étiquette
  EXPECT_EQ(ErrorOf([&] { registry.Add().SetAlias("\xE9TIQUETTE"); }),
            "query:Alias already exists");
  EXPECT_EQ(second.Alias(), "S");
  EXPECT_EQ(registry.IndexOf("s"), 1);
  EXPECT_EQ(registry.IndexOf("\xE9tiquette"), 2);
  EXPECT_EQ(registry.IndexOf("absent"), -1);

  // A null dataset is refused, and the item stays without one.
  TQueryDataSetItem& empty = registry.Items(3);
  EXPECT_EQ(ErrorOf([&] { empty.SetDataSet(nullptr); }),
            "DataSet is not of the expected class: TDataSet");
  EXPECT_EQ(empty.DataSet(), nullptr);

  // Display names.
  EXPECT_EQ(first.GetDisplayName(), "tarticle (tarticle)");
  EXPECT_EQ(second.GetDisplayName(), "stock (S)");
  EXPECT_EQ(empty.GetDisplayName(), "(not defined)");
}

TEST(DataSetRegistry, ComponentNameTakenAsAliasIsCheckedToo) {
  TCustomSqlQuery query;
  TQueryDataSets& registry = query.DataSets();
  auto stock = Named("stock");
  auto other_stock = Named("STOCK");
  registry.Add().SetDataSet(stock.get());
  TQueryDataSetItem& item = registry.Add();
  EXPECT_EQ(ErrorOf([&] { item.SetDataSet(other_stock.get()); }), "query:Alias already exists");
  EXPECT_EQ(item.DataSet(), nullptr);
  EXPECT_EQ(item.Alias(), "");
  // Not followed either: destroying it now touches nothing of the registry.
  other_stock.reset();
  EXPECT_EQ(registry.Count(), 2);
  // A dataset without a component name leaves the alias empty.
  auto unnamed = Named("");
  item.SetDataSet(unnamed.get());
  EXPECT_EQ(item.Alias(), "");
  EXPECT_EQ(item.GetDisplayName(), " ()");
}

TEST(DataSetRegistry, DestroyedDataSetTakesOnlyItsItems) {
  TCustomSqlQuery query;
  TQueryDataSets& registry = query.DataSets();
  auto article = Named("article");
  auto stock = Named("stock");
  for (const auto& [alias, dataset] :
       {std::pair{"a1", article.get()}, {"s", stock.get()}, {"a2", article.get()}}) {
    TQueryDataSetItem& item = registry.Add();
    item.SetAlias(alias);
    item.SetDataSet(dataset);
  }
  article.reset();
  EXPECT_EQ(Aliases(registry), std::vector<std::string>{"s"});
  EXPECT_EQ(registry.Items(0).DataSet(), stock.get());

  // An item moved to another dataset no longer goes with the first one.
  auto first = Named("first");
  auto second = Named("second");
  TQueryDataSetItem& moved = registry.Add();
  moved.SetDataSet(first.get());
  moved.SetDataSet(second.get());
  EXPECT_EQ(moved.Alias(), "first");
  first.reset();
  EXPECT_EQ(Aliases(registry), (std::vector<std::string>{"s", "first"}));
  second.reset();
  EXPECT_EQ(Aliases(registry), std::vector<std::string>{"s"});
}

TEST(DataSetRegistry, RegistryGoneBeforeItsDataSets) {
  auto article = Named("article");
  {
    TCustomSqlQuery query;
    query.DataSets().Add().SetDataSet(article.get());
    query.DataSets().Add().SetAlias("x");
    query.DataSets().Items(1).SetDataSet(article.get());
  }
  // The dataset no longer knows the registry: destroying it is safe.
  article.reset();
}

TEST(DataSetRegistry, FindDataSetIgnoresCaseAndBrackets) {
  TCustomSqlQuery query;
  TQueryDataSets& registry = query.DataSets();
  auto article = Named("tarticle");
  auto details = Named("details");
  registry.Add().SetAlias("undefined");
  TQueryDataSetItem& a = registry.Add();
  a.SetAlias("article");
  a.SetDataSet(article.get());
  TQueryDataSetItem& d = registry.Add();
  d.SetAlias("order details");
  d.SetDataSet(details.get());
  const struct {
    const char* name;
    data::TDataSet* found;
  } cases[] = {
      {"article", article.get()},
      {"ARTICLE", article.get()},
      {"[Article]", article.get()},
      {"[order details]", details.get()},
      {"Order Details", details.get()},
      {"tarticle", nullptr},
      {"undefined", nullptr},
      {"", nullptr},
      {"[]", nullptr},
  };
  for (const auto& c : cases) EXPECT_EQ(query.FindDataSet(c.name), c.found) << c.name;
}

TEST(DataSetRegistry, DerivedDataSetsFreedLastFirst) {
  std::vector<std::string> freed;
  const auto watch = [&](const std::string& name) {
    return std::make_unique<WatchedDataSet>(name,
                                            [&](const std::string& n) { freed.push_back(n); });
  };
  auto article = Named("article");
  TCustomSqlQuery query;
  TQueryDataSets& registry = query.DataSets();
  registry.Add().SetDataSet(article.get());
  TQueryDataSetItem& q1 = registry.Add();
  q1.SetOwnedDataSet(watch("q1"));
  TQueryDataSetItem& q2 = registry.Add();
  q2.SetOwnedDataSet(watch("q2"));
  EXPECT_TRUE(q1.AutoCreated());
  EXPECT_FALSE(registry.Items(0).AutoCreated());
  // A second item naming a derived dataset goes with it.
  TQueryDataSetItem& also = registry.Add();
  also.SetAlias("also");
  also.SetDataSet(registry.Items(1).DataSet());

  query.FreeDerivedDataSets();
  EXPECT_EQ(freed, (std::vector<std::string>{"q2", "q1"}));
  EXPECT_EQ(Aliases(registry), std::vector<std::string>{"article"});
  query.FreeDerivedDataSets();
  EXPECT_EQ(freed.size(), 2u);

  // Owned datasets go with their item, or with the registry.
  registry.Add().SetOwnedDataSet(watch("deleted"));
  registry.Delete(1);
  TQueryDataSetItem& replaced = registry.Add();
  replaced.SetOwnedDataSet(watch("replaced"));
  replaced.SetDataSet(article.get());
  registry.Add().SetOwnedDataSet(watch("with the query"));
  EXPECT_EQ(freed, (std::vector<std::string>{"q2", "q1", "deleted", "replaced"}));
  EXPECT_FALSE(registry.Items(1).AutoCreated());
  // A refused dataset handed over is freed at once.
  EXPECT_EQ(ErrorOf([&] { registry.Add().SetOwnedDataSet(watch("article")); }),
            "query:Alias already exists");
  EXPECT_EQ(freed.back(), "article");
}

TEST(DataSetRegistry, AssignCopiesAliasAndDataSet) {
  TCustomSqlQuery query;
  TCustomSqlQuery other;
  auto article = Named("tarticle");
  TQueryDataSetItem& source = other.DataSets().Add();
  source.SetAlias("article");
  source.SetDataSet(article.get());
  TQueryDataSetItem& copy = query.DataSets().Add();
  copy.Assign(source);
  EXPECT_EQ(copy.Alias(), "article");
  EXPECT_EQ(copy.DataSet(), article.get());
  // Within one registry the alias would be there twice.
  EXPECT_EQ(ErrorOf([&] { query.DataSets().Add().Assign(copy); }), "query:Alias already exists");
  // An item without a dataset copies as one.
  TQueryDataSetItem& blank = other.DataSets().Add();
  blank.SetAlias("blank");
  copy.Assign(blank);
  EXPECT_EQ(copy.DataSet(), nullptr);
  EXPECT_EQ(copy.Alias(), "blank");
  article.reset();
  EXPECT_EQ(query.DataSets().Count(), 2);
  EXPECT_EQ(other.DataSets().Count(), 1);
}

}  // namespace
}  // namespace zl::sql::test
