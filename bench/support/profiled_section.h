// What a profiler needs from a bench that compares the engines with sqlite3:
// one side run alone, the timed part of that side told apart from the
// preparation around it (making tables, writing files), and the part of its
// time spent in the kernel.
//
//   ZL_BENCH_SIDE=engine or =sqlite   runs that side of each comparison alone
//   valgrind --tool=callgrind --instr-atstart=no <bench> ...
//                                     instruments only the profiled sections
//   strace -f -o trace <bench> ...    the sections lie between two access()
//                                     calls on kBeginMark and kEndMark; the
//                                     calls inside them, by name:
//     awk '/section-begin/{on=1; next} /section-end/{on=0} on {sub(/\(.*/, "", $2); n[$2]++}
//          END {for (c in n) print c, n[c]}' trace
#pragma once

#include <sys/resource.h>
#include <unistd.h>
#include <valgrind/callgrind.h>

#include <cstdlib>
#include <cstring>

namespace zl::bench {

// Whether the comparison runs `side` ("engine" or "sqlite"): both run unless
// ZL_BENCH_SIDE names one of them.
inline bool RunsSide(const char* side) {
  const char* only = std::getenv("ZL_BENCH_SIDE");
  if (only == nullptr || (std::strcmp(only, "engine") != 0 && std::strcmp(only, "sqlite") != 0))
    return true;
  return std::strcmp(only, side) == 0;
}

// Whether both sides of a comparison run.
inline bool RunsBothSides() { return RunsSide("engine") && RunsSide("sqlite"); }

// The kernel time of the calling thread so far, in milliseconds (system
// calls and page faults; counted in scheduler ticks, so a few milliseconds
// apart at best).
inline double ThreadSystemMs() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return static_cast<double>(usage.ru_stime.tv_sec) * 1e3 +
         static_cast<double>(usage.ru_stime.tv_usec) / 1e3;
}

// The timed part of one side, for the lifetime of the object. Under callgrind
// started with --instr-atstart=no only these parts are instrumented. In a
// system-call trace each part starts with access(kBeginMark) and ends with
// access(kEndMark): paths that nothing else asks for, so that the calls
// between them can be counted.
class ProfiledSection {
 public:
  static constexpr const char* kBeginMark = "/zl-bench-section-begin";
  static constexpr const char* kEndMark = "/zl-bench-section-end";

  ProfiledSection() {
    (void)access(kBeginMark, F_OK);
    CALLGRIND_START_INSTRUMENTATION;
  }
  ~ProfiledSection() {
    CALLGRIND_STOP_INSTRUMENTATION;
    (void)access(kEndMark, F_OK);
  }
  ProfiledSection(const ProfiledSection&) = delete;
  ProfiledSection& operator=(const ProfiledSection&) = delete;
};

}  // namespace zl::bench
