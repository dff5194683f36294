// LALR(1) construction: the LR(0) automaton, then lookaheads found by
// spontaneous generation and propagation between kernel items, then the
// action and goto tables with conflicts settled by precedence.
#include "lalr.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <map>
#include <unordered_map>

namespace zl::lalrgen {
namespace {

// A set of terminals (plus one spare bit) as a bit vector.
class Bits {
 public:
  explicit Bits(int size = 0) : words_((size + 63) / 64, 0) {}
  void Set(int i) { words_[i / 64] |= std::uint64_t{1} << (i % 64); }
  void Clear(int i) { words_[i / 64] &= ~(std::uint64_t{1} << (i % 64)); }
  bool Test(int i) const { return (words_[i / 64] >> (i % 64)) & 1; }
  // Adds the members of o; true when something was added.
  bool Merge(const Bits& o) {
    bool changed = false;
    for (size_t k = 0; k < words_.size(); ++k) {
      std::uint64_t w = words_[k] | o.words_[k];
      changed = changed || w != words_[k];
      words_[k] = w;
    }
    return changed;
  }

 private:
  std::vector<std::uint64_t> words_;
};

// One state of the LR(0) automaton.
struct State {
  std::vector<int> kernel;                // item numbers, sorted
  std::vector<std::pair<int, int>> next;  // (symbol, state) in order of discovery
};

// The builder keeps the grammar's derived facts and the automaton.
class Builder {
 public:
  explicit Builder(const Grammar& g)
      : g_(g), bitCount_(g.terminalCount + 1), spare_(g.terminalCount) {
    for (int r = 0; r < g.RuleCount(); ++r) {
      itemBase_.push_back(static_cast<int>(itemRule_.size()));
      for (size_t d = 0; d <= g.rules[r].rhs.size(); ++d) {
        itemRule_.push_back(r);
        itemDot_.push_back(static_cast<int>(d));
      }
    }
    rulesOf_.resize(g.SymbolCount());
    for (int r = 0; r < g.RuleCount(); ++r) rulesOf_[g.rules[r].lhs].push_back(r);
    ComputeFirst();
  }

  // The automaton, its lookaheads and its tables.
  Automaton Build() {
    BuildLr0();
    ComputeLookaheads();
    Automaton a;
    a.stateCount = static_cast<int>(states_.size());
    for (int s = 0; s < a.stateCount; ++s) {
      std::string k;
      for (int item : states_[s].kernel) k += "  " + ItemText(item) + "\n";
      a.kernels.push_back(k);
    }
    MakeTables(a);
    return a;
  }

 private:
  // The symbol after the dot, or -1 at the end of the rule.
  int AfterDot(int item) const {
    const Rule& r = g_.rules[itemRule_[item]];
    int d = itemDot_[item];
    return d < static_cast<int>(r.rhs.size()) ? r.rhs[d] : -1;
  }

  // An item written out with its dot: "expr : expr . '+' expr".
  std::string ItemText(int item) const {
    const Rule& r = g_.rules[itemRule_[item]];
    std::string s = g_.symbols[r.lhs].name + " :";
    for (size_t d = 0; d < r.rhs.size(); ++d) {
      if (static_cast<int>(d) == itemDot_[item]) s += " .";
      s += " " + g_.symbols[r.rhs[d]].name;
    }
    if (itemDot_[item] == static_cast<int>(r.rhs.size())) s += " .";
    return s;
  }

  // FIRST sets and nullability of every symbol.
  void ComputeFirst() {
    first_.assign(g_.SymbolCount(), Bits(bitCount_));
    nullable_.assign(g_.SymbolCount(), false);
    for (int t = 0; t < g_.terminalCount; ++t) first_[t].Set(t);
    for (bool changed = true; changed;) {
      changed = false;
      for (const Rule& r : g_.rules) {
        bool allNullable = true;
        for (int s : r.rhs) {
          changed = first_[r.lhs].Merge(first_[s]) || changed;
          if (!nullable_[s]) {
            allNullable = false;
            break;
          }
        }
        if (allNullable && !nullable_[r.lhs]) nullable_[r.lhs] = changed = true;
      }
    }
  }

  // LR(0) closure of a kernel: the kernel, then the added items.
  std::vector<int> Closure0(const std::vector<int>& kernel) const {
    std::vector<int> items = kernel;
    std::vector<bool> added(g_.SymbolCount(), false);
    for (size_t i = 0; i < items.size(); ++i) {
      int x = AfterDot(items[i]);
      if (x < 0 || g_.IsTerminal(x) || added[x]) continue;
      added[x] = true;
      for (int r : rulesOf_[x]) items.push_back(itemBase_[r]);
    }
    return items;
  }

  // The LR(0) states, numbered in the order they are found from state 0.
  void BuildLr0() {
    std::map<std::vector<int>, int> known;
    states_.push_back(State{{itemBase_[0]}, {}});
    known[states_[0].kernel] = 0;
    for (size_t s = 0; s < states_.size(); ++s) {
      std::vector<int> order;
      std::map<int, std::vector<int>> moved;
      for (int item : Closure0(states_[s].kernel)) {
        int x = AfterDot(item);
        if (x < 0) continue;
        if (!moved.count(x)) order.push_back(x);
        moved[x].push_back(item + 1);
      }
      for (int x : order) {
        std::vector<int> kernel = moved[x];
        std::sort(kernel.begin(), kernel.end());
        auto [it, fresh] = known.emplace(kernel, static_cast<int>(states_.size()));
        if (fresh) states_.push_back(State{kernel, {}});
        states_[s].next.emplace_back(x, it->second);
      }
    }
  }

  // The state reached from `state` over `symbol`, or -1.
  int Goto(int state, int symbol) const {
    for (auto [x, t] : states_[state].next)
      if (x == symbol) return t;
    return -1;
  }

  // LR(1) closure of items with lookahead sets.
  void Closure1(std::vector<int>& items, std::vector<Bits>& las) const {
    std::unordered_map<int, size_t> at;
    for (size_t i = 0; i < items.size(); ++i) at[items[i]] = i;
    std::deque<size_t> work;
    for (size_t i = 0; i < items.size(); ++i) work.push_back(i);
    while (!work.empty()) {
      size_t i = work.front();
      work.pop_front();
      int x = AfterDot(items[i]);
      if (x < 0 || g_.IsTerminal(x)) continue;
      // Lookaheads of the added items: FIRST of what follows x, and the
      // item's own lookaheads when that can be empty.
      Bits follow(bitCount_);
      const Rule& r = g_.rules[itemRule_[items[i]]];
      bool rest = true;
      for (size_t d = itemDot_[items[i]] + 1; d < r.rhs.size() && rest; ++d) {
        follow.Merge(first_[r.rhs[d]]);
        rest = nullable_[r.rhs[d]];
      }
      if (rest) follow.Merge(las[i]);
      for (int p : rulesOf_[x]) {
        int item = itemBase_[p];
        auto it = at.find(item);
        if (it == at.end()) {
          at[item] = items.size();
          items.push_back(item);
          las.push_back(follow);
          work.push_back(items.size() - 1);
        } else if (las[it->second].Merge(follow)) {
          work.push_back(it->second);
        }
      }
    }
  }

  // Lookaheads of every kernel item: each kernel item's LR(1) closure with a
  // spare lookahead shows which lookaheads arise on the spot and which pass
  // on from the kernel item; the passing ones are then spread to a fixed point.
  void ComputeLookaheads() {
    std::vector<int> offset;
    int total = 0;
    for (const State& s : states_) {
      offset.push_back(total);
      total += static_cast<int>(s.kernel.size());
    }
    kernelLa_.assign(total, Bits(bitCount_));
    std::vector<std::vector<int>> propagate(total);
    kernelLa_[0].Set(0);  // $end after the start rule
    for (size_t s = 0; s < states_.size(); ++s) {
      for (size_t k = 0; k < states_[s].kernel.size(); ++k) {
        std::vector<int> items{states_[s].kernel[k]};
        std::vector<Bits> las{Bits(bitCount_)};
        las[0].Set(spare_);
        Closure1(items, las);
        for (size_t i = 0; i < items.size(); ++i) {
          int x = AfterDot(items[i]);
          if (x < 0) continue;
          int t = Goto(static_cast<int>(s), x);
          const std::vector<int>& kt = states_[t].kernel;
          int pos =
              offset[t] +
              static_cast<int>(std::lower_bound(kt.begin(), kt.end(), items[i] + 1) - kt.begin());
          Bits spontaneous = las[i];
          bool passes = spontaneous.Test(spare_);
          spontaneous.Clear(spare_);
          kernelLa_[pos].Merge(spontaneous);
          if (passes) propagate[offset[s] + k].push_back(pos);
        }
      }
    }
    std::deque<int> work;
    for (int i = 0; i < total; ++i) work.push_back(i);
    while (!work.empty()) {
      int i = work.front();
      work.pop_front();
      for (int j : propagate[i])
        if (kernelLa_[j].Merge(kernelLa_[i])) work.push_back(j);
    }
    kernelOffset_ = std::move(offset);
  }

  // Names of symbols and rules in conflict messages.
  std::string SymbolName(int s) const { return g_.symbols[s].name; }

  std::string RuleRef(int r) const {
    return "rule " + std::to_string(r) + " (" + g_.RuleText(r) + ")";
  }

  // Records a conflict with the state's kernel items, for the reader.
  void AddConflict(Automaton& a, int state, int symbol, const std::string& what) {
    a.conflicts.push_back(Conflict{
        state, symbol, "state " + std::to_string(state) + ": " + what + "\n" + a.kernels[state]});
  }

  // The action of a state on one terminal after conflicts are settled:
  // returns false for an explicit error (%nonassoc).
  bool Settle(Automaton& a, int s, int t, int& shift, bool accept, std::vector<int>& reduces) {
    const Symbol& term = g_.symbols[t];
    std::string on = " conflict on " + SymbolName(t) + ": ";
    bool error = false;
    if (shift >= 0) {
      std::vector<int> kept;
      for (int r : reduces) {
        const Rule& rule = g_.rules[r];
        if (shift < 0) {
          kept.push_back(r);
        } else if (term.prec && rule.prec) {
          if (rule.prec > term.prec || (rule.prec == term.prec && term.assoc == Assoc::kLeft)) {
            shift = -1;
            kept.push_back(r);
          } else if (rule.prec == term.prec && term.assoc == Assoc::kNonAssoc) {
            shift = -1;
            error = true;
          }
        } else {
          AddConflict(a, s, t,
                      "shift/reduce" + on + "shift to state " + std::to_string(shift) +
                          ", not reduce by " + RuleRef(r));
        }
      }
      reduces = kept;
    }
    if (accept) {
      for (int r : reduces)
        AddConflict(a, s, t, "accept/reduce" + on + "accept, not reduce by " + RuleRef(r));
      reduces.clear();
    }
    for (size_t i = 1; i < reduces.size(); ++i)
      AddConflict(a, s, t,
                  "reduce/reduce" + on + "reduce by " + RuleRef(reduces[0]) + ", not by " +
                      RuleRef(reduces[i]));
    if (reduces.size() > 1) reduces.erase(reduces.begin() + 1, reduces.end());
    return !(error && reduces.empty());
  }

  // The action, goto, default-reduction and rule tables of all states.
  void MakeTables(Automaton& a) {
    Tables& tb = a.tables;
    for (int s = 0; s < a.stateCount; ++s) {
      // Completed items with their lookaheads.
      std::vector<int> items = states_[s].kernel;
      std::vector<Bits> las;
      for (size_t k = 0; k < items.size(); ++k) las.push_back(kernelLa_[kernelOffset_[s] + k]);
      Closure1(items, las);
      std::vector<std::vector<int>> reducesOn(g_.terminalCount);
      bool acceptHere = false;
      for (size_t i = 0; i < items.size(); ++i) {
        if (AfterDot(items[i]) >= 0) continue;
        int r = itemRule_[items[i]];
        if (r == 0) {
          acceptHere = true;
          continue;
        }
        for (int t = 0; t < g_.terminalCount; ++t)
          if (las[i].Test(t)) reducesOn[t].push_back(r);
      }
      std::vector<std::pair<int, int>> actions;  // (token code, action)
      bool shifts = false, errors = false;
      std::vector<int> reduceRules;
      for (int t = 0; t < g_.terminalCount; ++t) {
        int shift = Goto(s, t);
        bool accept = acceptHere && t == 0;
        std::vector<int>& reduces = reducesOn[t];
        std::sort(reduces.begin(), reduces.end());
        if (shift < 0 && !accept && reduces.empty()) continue;
        if (!Settle(a, s, t, shift, accept, reduces)) {
          errors = true;
          continue;
        }
        int code = g_.symbols[t].code;
        if (accept) {
          actions.emplace_back(code, 0);
          shifts = true;
        } else if (shift >= 0) {
          actions.emplace_back(code, shift);
          shifts = true;
        } else if (!reduces.empty()) {
          actions.emplace_back(code, -reduces[0]);
          if (std::find(reduceRules.begin(), reduceRules.end(), reduces[0]) == reduceRules.end())
            reduceRules.push_back(reduces[0]);
        }
      }
      // A state whose only action is one reduction reduces without asking
      // the lexer for the next token.
      if (!shifts && !errors && reduceRules.size() == 1) {
        tb.yyd.push_back(-reduceRules[0]);
        actions.clear();
      } else {
        tb.yyd.push_back(0);
      }
      std::sort(actions.begin(), actions.end());
      tb.yyal.push_back(static_cast<int>(tb.yya.size()));
      tb.yya.insert(tb.yya.end(), actions.begin(), actions.end());
      tb.yyah.push_back(static_cast<int>(tb.yya.size()) - 1);

      std::vector<std::pair<int, int>> gotos;
      for (auto [x, t] : states_[s].next)
        if (!g_.IsTerminal(x)) gotos.emplace_back(g_.symbols[x].code, t);
      std::sort(gotos.begin(), gotos.end());
      tb.yygl.push_back(static_cast<int>(tb.yyg.size()));
      for (auto [n, t] : gotos) tb.yyg.emplace_back(-n, t);
      tb.yygh.push_back(static_cast<int>(tb.yyg.size()) - 1);
    }
    for (int r = 1; r < g_.RuleCount(); ++r)
      tb.yyr.emplace_back(static_cast<int>(g_.rules[r].rhs.size()),
                          -g_.symbols[g_.rules[r].lhs].code);
    constexpr size_t kLimit = 32767;
    if (static_cast<size_t>(a.stateCount) > kLimit || tb.yya.size() > kLimit ||
        tb.yyg.size() > kLimit)
      throw GrammarError(g_.fileName + ": the tables do not fit 16-bit entries");
  }

  const Grammar& g_;
  int bitCount_;
  int spare_;  // the lookahead bit that stands for "propagated from the kernel item"
  std::vector<int> itemBase_, itemRule_, itemDot_;
  std::vector<std::vector<int>> rulesOf_;
  std::vector<Bits> first_;
  std::vector<bool> nullable_;
  std::vector<State> states_;
  std::vector<Bits> kernelLa_;
  std::vector<int> kernelOffset_;
};

}  // namespace

Automaton BuildAutomaton(const Grammar& g) { return Builder(g).Build(); }

}  // namespace zl::lalrgen
