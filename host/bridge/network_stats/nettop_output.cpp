#include "bridge/network_stats/nettop_output.h"

#include <glib.h>

#include <charconv>
#include <memory>

namespace tessellon::bridge::network_stats {
namespace {

std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (std::size_t at; (at = text.find(separator)) != std::string_view::npos; text.remove_prefix(at + 1))
    parts.push_back(text.substr(0, at));
  parts.push_back(text);
  return parts;
}

// Process names are whatever bytes the system holds; the reply must be valid UTF-8.
std::string valid_utf8(std::string_view bytes) {
  g_autofree gchar* text = g_utf8_make_valid(bytes.data(), static_cast<gssize>(bytes.size()));
  return text;
}

std::string lower_case(std::string_view utf8) {
  g_autofree gchar* lower = g_utf8_strdown(utf8.data(), static_cast<gssize>(utf8.size()));
  return lower ? std::string(lower) : std::string();
}

// "NAME.PID" of a web engine helper: its pid, else 0.
pid_t helper_pid(std::string_view process) {
  auto dot = process.rfind('.');
  if (dot == std::string_view::npos) return 0;
  std::string_view name = process.substr(0, dot);
  if (name != "WebKitNetworkProcess" && name != "WebKitWebProcess") return 0;
  std::string_view digits = process.substr(dot + 1);
  pid_t pid = 0;
  auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
  if (digits.empty() || digits[0] == '-' || digits[0] == '+' || ec != std::errc{} ||
      ptr != digits.data() + digits.size())
    return 0;
  return pid;
}

}  // namespace

std::uint64_t read_counter(std::string_view field) {
  if (field.starts_with('+')) field.remove_prefix(1);
  std::uint64_t value = 0;
  // from_chars takes neither a sign nor spaces, and reports overflow.
  auto [ptr, ec] = std::from_chars(field.data(), field.data() + field.size(), value);
  if (field.empty() || ec != std::errc{} || ptr != field.data() + field.size()) return 0;
  return value;
}

std::vector<NetworkStats> read_tool_lines(std::string_view raw_output) {
  const std::string text = valid_utf8(raw_output);
  std::vector<std::string_view> lines = split(text, '\n');
  std::vector<NetworkStats> records;
  for (std::size_t i = 1; i < lines.size(); ++i) {  // line 0 is the header
    std::string_view line = lines[i];
    if (line.ends_with('\r')) line.remove_suffix(1);
    std::vector<std::string_view> fields = split(line, ',');
    if (fields.size() < 6) continue;
    records.push_back({read_counter(fields[4]), read_counter(fields[5]), std::string(fields[1])});
  }
  return records;
}

NetworkStats own_stats(std::string_view raw_output, pid_t host_pid) {
  std::vector<NetworkStats> records = read_tool_lines(raw_output);
  if (!records.empty()) return records.front();
  return {0, 0, "tessellon." + std::to_string(host_pid)};
}

std::vector<NetworkStats> program_stats(std::string_view raw_output,
                                        const std::function<bool(pid_t)>& is_host_descendant) {
  std::vector<NetworkStats> kept;
  for (NetworkStats& record : read_tool_lines(raw_output)) {
    if (record.bytes_in == 0 && record.bytes_out == 0) continue;
    const std::string lower = lower_case(record.process_name);
    bool ours = lower.find("tessellon") != std::string::npos || lower.find("com.apple.webki") != std::string::npos;
    if (!ours) {
      pid_t helper = helper_pid(record.process_name);
      ours = helper > 0 && is_host_descendant(helper);
    }
    if (ours) kept.push_back(std::move(record));
  }
  return kept;
}

}  // namespace tessellon::bridge::network_stats
