/*
 * Builds the HTML pages of the sample rate service from a rate table. ParseRates checks each table
 * line and turns it into a Currency. Converter sorts the currencies by code and keeps a map from
 * code to position. Get splits a request target into path and query and answers with the list
 * page, a result page from ResultPage, a 404, or a 400 page. Every page starts with kHead and
 * carries kNotice, and names go through Escape before they enter the HTML.
 */
#include "sampleservice.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace tavolen::sample {
namespace {

const char kNotice[] =
    "Sample rates for trying Tavolen Converter: made-up, fixed figures, not real exchange "
    "rates.";

// Names from the rate table and error reasons pass through here before they go into page text or
// double-quoted attributes.
std::string Escape(const std::string &text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// Strips spaces, tabs and carriage returns at both ends, so CRLF table lines parse like LF ones;
// an all-blank line yields an empty string.
std::string Trim(const std::string &s) {
  const auto first = s.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

bool IsCode(const std::string &code) {
  return code.size() == 3 &&
         std::all_of(code.begin(), code.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

// A whole text as a finite number, in the form the program writes amounts
// ("2.5", "1.5E-6", "1E15"); no sign, no blanks, no "inf" or "nan".
bool ParseNumber(const std::string &text, double *value) {
  if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || c == '.' || c == 'E' || c == 'e' || c == '-' || c == '+';
      }))
    return false;
  // A leading sign is refused here. A sign elsewhere is left to from_chars, which takes it only
  // after an exponent letter, and the end check then rejects text like "1-2".
  if (text[0] == '-' || text[0] == '+') return false;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *value);
  // An exponent too large, such as "1e999", makes from_chars report out of range, so this returns
  // false.
  return ec == std::errc() && end == text.data() + text.size() && std::isfinite(*value);
}

// Uses "%.6g" from 1e15 up (1.33e18 prints "1.33e+18"), two decimals from 1 up and for 0 (150
// prints "150.00"), and four significant digits below 1 (0.0066667 prints "0.006667").
std::string FormatAmount(double v) {
  char buf[64];
  if (v >= 1e15)
    std::snprintf(buf, sizeof buf, "%.6g", v);
  else if (v >= 1 || v == 0)
    std::snprintf(buf, sizeof buf, "%.2f", v);
  else
    std::snprintf(buf, sizeof buf, "%.4g", v);
  return buf;
}

const char kHead[] =
    "<!DOCTYPE html>\n"
    "<html>\n"
    "<head>\n"
    "<meta charset=\"us-ascii\">\n"
    "<title>Sample currency converter</title>\n"
    "</head>\n"
    "<body>\n";

Page BadRequest(const std::string &why) {
  return {400, "Bad Request",
          std::string(kHead) + "<div id=\"page\">\n<div class=\"notice\">" + kNotice +
              "</div>\n<div class=\"error\">" + Escape(why) + "</div>\n</div>\n</body>\n</html>\n"};
}

}  // namespace

std::vector<Currency> ParseRates(const std::string &text) {
  std::vector<Currency> out;
  std::istringstream in(text);
  std::string line;
  // number counts every line, blank and comment lines too, so a message names the line as it
  // stands in the text.
  for (int number = 1; std::getline(in, line); ++number) {
    line = Trim(line);
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    Currency c;
    std::string rate;
    // The first two fields are the code and the rate; the trimmed rest of the line is the name, so
    // a name may hold spaces. A missing rate leaves rate empty, and ParseNumber then fails.
    fields >> c.code >> rate;
    std::getline(fields, c.name);
    c.name = Trim(c.name);
    const auto fail = [&](const char *what) {
      return std::runtime_error("rates, line " + std::to_string(number) + ": " + what);
    };
    if (!IsCode(c.code)) throw fail("not a three-letter code");
    if (!ParseNumber(rate, &c.perDollar) || !(c.perDollar > 0)) throw fail("not a positive rate");
    if (c.name.empty()) throw fail("no name");
    for (const Currency &seen : out)
      if (seen.code == c.code) throw fail("code given twice");
    out.push_back(std::move(c));
  }
  if (out.size() < 2) throw std::runtime_error("rates: fewer than two currencies");
  return out;
}

const std::string &BuiltInRates() {
  static const std::string text =
#include "rates.inc"
      ;
  return text;
}

// The sort sets the option order of both selects. FIndex then maps each code to its position in
// the sorted vector, which ResultPage uses to find both currencies.
Converter::Converter(std::vector<Currency> currencies) : FCurrencies(std::move(currencies)) {
  std::sort(FCurrencies.begin(), FCurrencies.end(),
            [](const Currency &a, const Currency &b) { return a.code < b.code; });
  for (std::size_t i = 0; i < FCurrencies.size(); ++i) FIndex[FCurrencies[i].code] = i;
}

// A select as pages in the wild write them: name before class, so that name
// is its first attribute; the code in each option's value; every third
// option without its end tag, the next one following on the same line so the
// text carries no line break.
std::string Converter::Select(const char *name) const {
  std::string out = std::string("<select name=\"") + name + "\" class=\"currency\">\n";
  for (std::size_t i = 0; i < FCurrencies.size(); ++i) {
    const Currency &c = FCurrencies[i];
    out += "<option value=\"" + c.code + "\">" + Escape(c.name);
    // Options at positions 1, 4, 7 and so on skip their end tag and newline, so the next option
    // follows right after the name. The last option always keeps its end tag.
    if (i % 3 == 1 && i + 1 < FCurrencies.size()) continue;
    out += "</option>\n";
  }
  return out + "</select>\n";
}

std::string Converter::ListPage() const {
  return std::string(kHead) + "<div id=\"page\">\n<div class=\"title\">Currency converter</div>\n" +
         "<div class=\"notice\">" + kNotice + "</div>\n" +
         "<form action=\"/finance/converter\" method=\"get\">\n" +
         "<input name=\"a\" value=\"1\" size=\"12\">\n" + Select("from") + Select("to") +
         "<input type=\"submit\" value=\"Convert\">\n</form>\n</div>\n</body>\n</html>\n";
}

Page Converter::ResultPage(const std::string &amount, const std::string &from,
                           const std::string &to) const {
  double value = 0;
  if (!ParseNumber(amount, &value)) return BadRequest("The amount is not a number.");
  const auto f = FIndex.find(from);
  const auto t = FIndex.find(to);
  if (f == FIndex.end() || t == FIndex.end()) return BadRequest("Unknown currency.");
  const Currency &a = FCurrencies[f->second];
  const Currency &b = FCurrencies[t->second];
  // Converts through the dollar: divide by the from rate, then multiply by the to rate. With rates
  // 2 and 6, an amount of 3 gives 3 / 2 * 6 = 9.
  const double result = value / a.perDollar * b.perDollar;
  // A finite amount can still overflow: a value near the largest double times a rate above 1 gives
  // infinity.
  if (!std::isfinite(result)) return BadRequest("The amount is too large.");

  // The sixth div, counted by start tags, carries the result.
  Page page;
  std::string &out = page.body;
  out = kHead;
  out += "<div id=\"page\">\n";
  out += "<div class=\"title\">Currency converter</div>\n";
  out += std::string("<div class=\"notice\">") + kNotice + "</div>\n";
  out += "<div class=\"query\">" + Escape(a.name) + " to " + Escape(b.name) + "</div>\n";
  out += "<div class=\"result\">\n";
  // Counting start tags, the divs are page, title, notice, query, result and then this one, the
  // sixth. The amount is echoed as given, and ParseNumber has limited it to digits, '.', 'E', 'e'
  // and signs.
  out += "<div class=\"value\">" + amount + " " + a.code + " = " + FormatAmount(result) + " " +
         b.code + "</div>\n";
  out += "</div>\n</div>\n</body>\n</html>\n";
  return page;
}

Page Converter::Get(const std::string &target) const {
  const std::string path = target.substr(0, target.find('?'));
  if (path != "/finance/converter") return {404, "Not Found", "Not found\n"};
  if (path.size() == target.size()) return {200, "OK", ListPage()};

  std::map<std::string, std::string> query;
  // Values are taken as written, with no percent decoding. A pair without '=' is dropped, and a
  // repeated key keeps its last value. A bare "?" yields no pairs and gets the 400 below.
  std::istringstream in(target.substr(path.size() + 1));
  for (std::string pair; std::getline(in, pair, '&');) {
    const auto eq = pair.find('=');
    if (eq != std::string::npos) query[pair.substr(0, eq)] = pair.substr(eq + 1);
  }
  if (!query.count("a") || !query.count("from") || !query.count("to"))
    return BadRequest("The query needs a, from and to.");
  return ResultPage(query["a"], query["from"], query["to"]);
}

}  // namespace tavolen::sample
