// Where the sheets of a print run go.
#pragma once

namespace zl::report {

class Report;
class ReportPage;
class ReportParams;

// ReportOutput: receives the sheets of one print run as one job. The report
// project hands it each page of each report it runs.
class ReportOutput {
 public:
  virtual ~ReportOutput() = default;

  // Prints `page` of `report` with `values` as the next sheet; the first
  // sheet starts the job on the report's printer. Returns false, printing
  // nothing, when the user cancelled the start of the job; that run is over.
  virtual bool PrintSheet(const Report& report, const ReportPage& page,
                          const ReportParams& values) = 0;
  // Ends the job so that every sheet printed so far goes out complete. Does
  // nothing when no job was started or it has ended already.
  virtual void EndJob() = 0;
};

}  // namespace zl::report
