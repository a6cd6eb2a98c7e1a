#include "record_workbook.h"

#include <xlsxwriter.h>

#include <array>
#include <unordered_map>

#include "record_time.h"
#include "record_validation.h"
#include "workbook_file.h"

namespace quilvane {
namespace {

template <std::size_t N>
Status writeHeader(lxw_worksheet* sheet, const std::array<const char*, N>& header) {
  for (std::size_t column = 0; column < header.size(); ++column)
    if (Status written = fromWriter(worksheet_write_string(sheet, 0, static_cast<lxw_col_t>(column),
                                                           header[column], nullptr));
        !written)
      return written;
  return success();
}

Status fillEntries(lxw_worksheet* sheet, const std::vector<RecordEntry>& entries) {
  if (Status header =
          writeHeader(sheet, std::array{"时间", "班级", "姓名", "变化", "类型", "原因"});
      !header)
    return header;
  lxw_row_t row = 1;
  for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry, ++row) {
    const std::string when = wallClockText(entry->time);
    const std::string kind(kindLabel(entry->kind));
    lxw_error error = worksheet_write_string(sheet, row, 0, when.c_str(), nullptr);
    if (!error) error = writeText(sheet, row, 1, entry->className);
    if (!error) error = writeText(sheet, row, 2, entry->memberName);
    if (!error)
      error = worksheet_write_number(sheet, row, 3, static_cast<double>(entry->amount), nullptr);
    if (!error) error = worksheet_write_string(sheet, row, 4, kind.c_str(), nullptr);
    if (!error) error = writeText(sheet, row, 5, entry->reason);
    if (error) return fromWriter(error);
  }
  lxw_error error = worksheet_set_column(sheet, 0, 0, 18, nullptr);
  if (!error) error = worksheet_set_column(sheet, 1, 2, 16, nullptr);
  if (!error) error = worksheet_set_column(sheet, 5, 5, 30, nullptr);
  return fromWriter(error);
}

Status fillSummary(lxw_worksheet* sheet, const std::vector<MemberTotals>& totals) {
  if (Status header = writeHeader(sheet, std::array{"姓名", "今天", "本周", "本月", "全部"});
      !header)
    return header;
  lxw_row_t row = 1;
  for (const MemberTotals& member : totals) {
    lxw_error error = writeText(sheet, row, 0, member.name);
    const std::array<std::int64_t, 4> sums = {member.today, member.week, member.month, member.all};
    for (lxw_col_t column = 1; column <= sums.size() && !error; ++column)
      error = worksheet_write_number(sheet, row, column, static_cast<double>(sums[column - 1]),
                                     nullptr);
    if (error) return fromWriter(error);
    ++row;
  }
  return fromWriter(worksheet_set_column(sheet, 0, 0, 16, nullptr));
}

}  // namespace

std::vector<MemberTotals> summarise(const std::vector<RecordEntry>& entries, std::int64_t nowMs) {
  const SummaryPeriods periods = summaryPeriods(nowMs);
  std::vector<MemberTotals> totals;
  std::unordered_map<std::string_view, std::size_t> position;
  for (const RecordEntry& entry : entries) {
    auto [found, added] = position.try_emplace(entry.memberId, totals.size());
    if (added) totals.push_back({entry.memberId, {}});
    MemberTotals& member = totals[found->second];
    member.name = entry.memberName;  // oldest first, so the last one seen is the newest
    if (entry.kind == "pick") continue;
    const std::int64_t at = parseEntryTime(entry.time).value_or(0);
    const auto within = [at](std::int64_t start, std::int64_t end) {
      return at >= start && at < end;
    };
    if (within(periods.dayStart, periods.dayEnd)) member.today += entry.amount;
    if (within(periods.weekStart, periods.weekEnd)) member.week += entry.amount;
    if (within(periods.monthStart, periods.monthEnd)) member.month += entry.amount;
    member.all += entry.amount;
  }
  return totals;
}

Status writeRecord(const std::string& path, const std::vector<RecordEntry>& entries,
                   std::int64_t nowMs, const std::unordered_set<std::string>& current) {
  std::vector<MemberTotals> totals = summarise(entries, nowMs);
  for (MemberTotals& member : totals)
    if (!current.contains(member.memberId)) member.name += kRemovedMark;
  if (Status checked = checkWorkbookPath(path); !checked) return checked;

  WorkbookPtr workbook(workbook_new(path.c_str()));
  if (!workbook) return fail("cannot create the workbook");
  lxw_worksheet* record = workbook_add_worksheet(workbook.get(), "记录");
  lxw_worksheet* summary = workbook_add_worksheet(workbook.get(), "汇总");
  if (record == nullptr || summary == nullptr) return fail("cannot add the sheets 记录 and 汇总");
  if (Status filled = fillEntries(record, entries); !filled) return filled;
  if (Status filled = fillSummary(summary, totals); !filled) return filled;

  return fromWriter(workbook_close(workbook.release()));
}

}  // namespace quilvane
