#pragma once

// The pages of the sample rate service: a converter page with the currency
// lists and result pages computed from a fixed table of sample rates.

#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace tavolen::sample {

struct Currency {
  std::string code;
  double perDollar = 0;  // units of this currency per 1 US dollar
  std::string name;
};

// The table in the order of its text. Throws std::runtime_error naming the
// line for a malformed line, a rate that is not a positive number, or a code
// given twice.
std::vector<Currency> ParseRates(const std::string &text);

// The table that ships with the service.
const std::string &BuiltInRates();

struct Page {
  int status = 200;
  std::string reason = "OK";
  std::string body;
};

class Converter {
 public:
  explicit Converter(std::vector<Currency> currencies);

  // The answer to GET target, "/finance/converter" with or without the query
  // "?a=<amount>&from=<code>&to=<code>".
  Page Get(const std::string &target) const;

  std::string ListPage() const;
  // "1 USD = 0.92 EUR" as the sixth div of the page; 400 for an unknown
  // code or an amount that is not a number of 0 or more.
  Page ResultPage(const std::string &amount, const std::string &from, const std::string &to) const;

 private:
  std::string Select(const char *name) const;

  std::vector<Currency> FCurrencies;  // sorted by code
  std::map<std::string, std::size_t> FIndex;
};

}  // namespace tavolen::sample
