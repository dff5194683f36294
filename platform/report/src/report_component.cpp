/*
 * Keeps a tree of named report components. Each node owns its children in insertion order through
 * unique_ptr and also indexes them by lower-cased name, so lookups ignore ASCII case. AddChild
 * sets the child's parent link. FullName climbs those links upward, Find walks a dotted path
 * downward, and DestroyChild removes a child from both the index and the owning list.
 */
#include "platform/report/report_component.h"

#include <algorithm>
#include <cassert>

namespace zl::report {

namespace {

// Names are compared ignoring ASCII case, as the project files were written
// on a system that ignores it.
std::string LowerAscii(std::string_view name) {
  // Only A to Z are folded; other bytes, including UTF-8 sequences, pass unchanged.
  std::string lower(name);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

}  // namespace

ReportComponent::ReportComponent(std::string name) : name_(std::move(name)) {}

ReportComponent::~ReportComponent() = default;

std::string ReportComponent::FullName() const {
  std::string full = name_;
  // The walk stops at the first ancestor with an empty name, so a nameless root is left out. For
  // example, "Page1" under "Sales" under an unnamed root gives "Sales.Page1".
  for (const ReportComponent* up = parent_; up != nullptr && !up->name_.empty(); up = up->parent_) {
    full = up->name_ + "." + full;
  }
  return full;
}

ReportComponent* ReportComponent::AddChild(std::unique_ptr<ReportComponent> child) {
  // A duplicate name is caught only by this assert. Without it, emplace keeps the first index
  // entry, so the new child is owned but cannot be found by name.
  assert(Child(child->Name()) == nullptr);
  child->parent_ = this;
  ReportComponent* added = child.get();
  // The raw pointer stays valid after the move below because the vector then owns the same object.
  by_name_.emplace(LowerAscii(added->Name()), added);
  children_.push_back(std::move(child));
  return added;
}

ReportComponent* ReportComponent::Child(std::string_view name) const {
  const auto it = by_name_.find(LowerAscii(name));
  return it == by_name_.end() ? nullptr : it->second;
}

ReportComponent* ReportComponent::Find(std::string_view dotted_name) const {
  if (dotted_name.empty()) return nullptr;
  const ReportComponent* node = this;
  while (true) {
    const size_t dot = dotted_name.find('.');
    // With no dot, substr(0, npos) is the whole remainder. An empty segment, as in "a..b", looks
    // up a child named "".
    ReportComponent* next = node->Child(dotted_name.substr(0, dot));
    if (next == nullptr || dot == std::string_view::npos) return next;
    node = next;
    dotted_name.remove_prefix(dot + 1);
  }
}

bool ReportComponent::DestroyChild(const ReportComponent* child) {
  const auto it = std::find_if(children_.begin(), children_.end(),
                               [child](const auto& owned) { return owned.get() == child; });
  if (it == children_.end()) return false;
  // The index entry is erased while the child still exists, because erasing the vector entry
  // destroys it.
  by_name_.erase(LowerAscii(child->Name()));
  children_.erase(it);
  return true;
}

}  // namespace zl::report
