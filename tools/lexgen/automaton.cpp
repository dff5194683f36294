// From patterns to the lexer automaton: one nondeterministic automaton for all
// rules, then the deterministic one by subset construction.
#include <algorithm>
#include <map>

#include "lexgen.h"

namespace lexgen {

namespace {

// Highest state number the 16-bit next-state field can hold.
constexpr std::size_t kMaxStates = 65535;
// Most states one rule's pattern may add to the nondeterministic automaton.
// Every repetition copies what it repeats, so stacked repetitions grow the
// automaton exponentially (a++++...); a rule past this is refused long
// before memory runs out. The project's rules stay far below it.
constexpr std::size_t kMaxRuleStates = 20000;

// A state of the nondeterministic automaton: on a character of `set` it goes
// to `next`; it also goes to each of `empty` without reading anything.
struct NfaState {
  CharSet set;
  int next = -1;
  std::vector<int> empty;
  int accept = 0;  // rule that matches on reaching this state
};

// Start and end of the piece of automaton that matches one node.
struct Fragment {
  int start, end;
};

// Builds the nondeterministic automaton of all rules.
class Nfa {
 public:
  // Adds the rule's pattern; returns its start state. A pattern that needs
  // more than kMaxRuleStates states is refused with the rule's line.
  int AddRule(const Node& pattern, int rule, int line) {
    limit_ = states_.size() + kMaxRuleStates;
    line_ = line;
    const Fragment f = Build(pattern);
    states_[f.end].accept = rule;
    return f.start;
  }

  // The states reachable from `seeds` without reading, sorted.
  std::vector<int> Closure(const std::vector<int>& seeds) const {
    std::vector<bool> seen(states_.size());
    std::vector<int> todo = seeds, out;
    while (!todo.empty()) {
      const int s = todo.back();
      todo.pop_back();
      if (seen[s]) continue;
      seen[s] = true;
      out.push_back(s);
      for (int t : states_[s].empty) todo.push_back(t);
    }
    std::sort(out.begin(), out.end());
    return out;
  }

  const NfaState& operator[](int s) const { return states_[s]; }

 private:
  int Add() {
    if (states_.size() >= limit_) {
      throw GenError(line_, "the pattern needs more than " + std::to_string(kMaxRuleStates) +
                                " automaton states");
    }
    states_.emplace_back();
    return static_cast<int>(states_.size()) - 1;
  }
  void Link(int from, int to) { states_[from].empty.push_back(to); }

  Fragment Build(const Node& node) {
    switch (node.kind) {
      case Node::Kind::kSet: {
        const int s = Add(), e = Add();
        states_[s].set = node.set;
        states_[s].next = e;
        return {s, e};
      }
      case Node::Kind::kConcat: {
        const int s = Add();
        int end = s;
        for (const auto& kid : node.kids) {
          const Fragment f = Build(*kid);
          Link(end, f.start);
          end = f.end;
        }
        return {s, end};
      }
      case Node::Kind::kAlt: {
        const int s = Add(), e = Add();
        for (const auto& kid : node.kids) {
          const Fragment f = Build(*kid);
          Link(s, f.start);
          Link(f.end, e);
        }
        return {s, e};
      }
      case Node::Kind::kRepeat:
        break;
    }
    // min mandatory copies, then either a loop or max - min optional copies.
    const Node& kid = *node.kids.front();
    const int s = Add();
    int end = s;
    for (int i = 0; i < node.min; ++i) {
      const Fragment f = Build(kid);
      Link(end, f.start);
      end = f.end;
    }
    if (node.max < 0) {
      const Fragment f = Build(kid);
      const int e = Add();
      Link(end, f.start);
      Link(end, e);
      Link(f.end, f.start);
      Link(f.end, e);
      return {s, e};
    }
    for (int i = node.min; i < node.max; ++i) {
      const Fragment f = Build(kid);
      const int e = Add();
      Link(end, f.start);
      Link(end, e);
      Link(f.end, e);
      end = e;
    }
    return {s, end};
  }

  std::vector<NfaState> states_;
  std::size_t limit_ = 0;  // state count at which the current rule is refused
  int line_ = 0;           // line of the current rule
};

}  // namespace

std::vector<DfaState> BuildAutomaton(const RuleFile& file) {
  Nfa nfa;
  std::vector<int> rule_starts;
  for (std::size_t i = 0; i < file.rules.size(); ++i) {
    const int rule = static_cast<int>(i) + 1;
    const int start = nfa.AddRule(*file.rules[i].pattern, rule, file.rules[i].line);
    for (int s : nfa.Closure({start})) {
      if (nfa[s].accept == rule) {
        throw GenError(file.rules[i].line, "the pattern matches the empty text");
      }
    }
    rule_starts.push_back(start);
  }

  std::vector<DfaState> dfa;
  std::vector<std::vector<int>> sets;  // NFA states of each DFA state
  std::map<std::vector<int>, int> ids;
  auto add_state = [&](std::vector<int> set) {
    if (sets.size() >= kMaxStates) throw GenError(0, "the automaton has too many states");
    const int id = static_cast<int>(sets.size());
    ids.emplace(set, id);
    sets.push_back(std::move(set));
    dfa.emplace_back();
    return id;
  };

  // The start states come first, two per start condition, even when equal.
  for (std::size_t sc = 0; sc < file.conditions.size(); ++sc) {
    for (int line_start = 0; line_start < 2; ++line_start) {
      std::vector<int> seeds;
      for (std::size_t r = 0; r < file.rules.size(); ++r) {
        const Rule& rule = file.rules[r];
        if (file.Active(rule, static_cast<int>(sc)) && (line_start || !rule.line_start)) {
          seeds.push_back(rule_starts[r]);
        }
      }
      add_state(nfa.Closure(seeds));
    }
  }

  for (std::size_t d = 0; d < sets.size(); ++d) {
    // Where each character leads from this state, before closure.
    std::vector<std::vector<int>> moves(256);
    for (int s : sets[d]) {
      const NfaState& n = nfa[s];
      if (n.accept != 0) dfa[d].rules.push_back(n.accept);
      if (n.next < 0) continue;
      for (int c = 1; c < 256; ++c) {
        if (n.set[c]) moves[c].push_back(n.next);
      }
    }
    std::sort(dfa[d].rules.begin(), dfa[d].rules.end());
    dfa[d].rules.erase(std::unique(dfa[d].rules.begin(), dfa[d].rules.end()), dfa[d].rules.end());

    // Characters with the same moves share one transition, listed in the
    // order of their lowest character.
    std::map<std::vector<int>, CharSet> groups;
    std::vector<std::vector<int>> order;
    for (int c = 1; c < 256; ++c) {
      if (moves[c].empty()) continue;
      auto [it, fresh] = groups.try_emplace(moves[c]);
      it->second.set(c);
      if (fresh) order.push_back(moves[c]);
    }
    for (const auto& move : order) {
      std::vector<int> target = nfa.Closure(move);
      auto it = ids.find(target);
      const int next = it != ids.end() ? it->second : add_state(std::move(target));
      dfa[d].transitions.emplace_back(groups[move], next);
    }
  }
  return dfa;
}

}  // namespace lexgen
