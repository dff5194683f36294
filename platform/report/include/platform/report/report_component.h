// The node of a report project's tree: reports, their pages and the
// components printed on them.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zl::report {

// ReportComponent: a named node that owns its children. Names are unique
// among siblings and looked up ignoring ASCII case; a dotted name
// ("etiquette1.page1.DataText3") walks down from a node through its children.
class ReportComponent {
 public:
  explicit ReportComponent(std::string name);
  virtual ~ReportComponent();
  ReportComponent(const ReportComponent&) = delete;
  ReportComponent& operator=(const ReportComponent&) = delete;

  const std::string& Name() const { return name_; }
  // The node that owns this one; null for a tree's root.
  ReportComponent* Parent() const { return parent_; }
  // The dotted name from the topmost named ancestor down to this node.
  std::string FullName() const;

  // Adds `child` at the end of the children and returns it.
  // REQUIRES: no child of that name yet (see Child).
  ReportComponent* AddChild(std::unique_ptr<ReportComponent> child);
  // The child named `name` (ignoring ASCII case), or null.
  ReportComponent* Child(std::string_view name) const;
  // The node reached from this one by the dotted name `dotted_name`, or null
  // when a part is missing or the name is empty.
  ReportComponent* Find(std::string_view dotted_name) const;
  // Destroys `child` with everything under it. False (and nothing done) when
  // it is not a child of this node.
  bool DestroyChild(const ReportComponent* child);
  // The children in the order they were added.
  const std::vector<std::unique_ptr<ReportComponent>>& Children() const { return children_; }

 private:
  std::string name_;
  ReportComponent* parent_ = nullptr;
  std::vector<std::unique_ptr<ReportComponent>> children_;
  std::unordered_map<std::string, ReportComponent*> by_name_;  // key: lower-case name
};

}  // namespace zl::report
