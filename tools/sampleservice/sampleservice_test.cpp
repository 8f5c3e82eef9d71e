/*
 * Tests Converter against the built-in table through Get, as the service calls it, and tests
 * ParseRates against small malformed tables. CountOf and SixthDiv read the pages as plain text.
 * The result cases compare SixthDiv with the exact "amount code = result code" text, so a change
 * to the div order or to FormatAmount fails them.
 */
#include "sampleservice.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

using tavolen::sample::Converter;
using tavolen::sample::Page;
using tavolen::sample::ParseRates;

// Counts overlapping occurrences, since each search resumes one past the last match.
std::size_t CountOf(const std::string &text, const std::string &what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The text right after the start tag of the sixth div, up to the next tag.
std::string SixthDiv(const std::string &page) {
  // Each search starts one past the previous "<div", so the sixth match is the sixth start tag. A
  // page with fewer divs gives a marker text that no expected value equals.
  std::size_t at = std::string::npos;
  for (int k = 0; k < 6; ++k) {
    at = page.find("<div", at == std::string::npos ? 0 : at + 1);
    if (at == std::string::npos) return "(fewer than six divs)";
  }
  const std::size_t start = page.find('>', at) + 1;
  return page.substr(start, page.find('<', start) - start);
}

class SampleServiceTest : public ::testing::Test {
 protected:
  Converter FConverter{ParseRates(tavolen::sample::BuiltInRates())};
};

TEST_F(SampleServiceTest, ListPageHasTwoSelectsNamedFirst) {
  const std::size_t currencies = ParseRates(tavolen::sample::BuiltInRates()).size();
  EXPECT_GE(currencies, 30u);
  const Page page = FConverter.Get("/finance/converter");
  ASSERT_EQ(page.status, 200);
  const std::string &body = page.body;
  EXPECT_NE(body.find("ample rates"), std::string::npos);
  EXPECT_EQ(CountOf(body, "<select"), 2u);
  const std::size_t from = body.find("<select name=\"from\" class=\"currency\">");
  const std::size_t to = body.find("<select name=\"to\" class=\"currency\">");
  ASSERT_NE(from, std::string::npos);
  ASSERT_NE(to, std::string::npos);
  EXPECT_LT(from, to);
  // Each select must hold one option per currency in the table.
  EXPECT_EQ(CountOf(body.substr(from, to - from), "<option value=\""), currencies);
  EXPECT_EQ(CountOf(body.substr(to), "<option value=\""), currencies);
  EXPECT_NE(body.find("<option value=\"EUR\">Euro"), std::string::npos);

  // Some options lack their end tag; each is followed at once by the next
  // option, so no entry text ends in a line break.
  EXPECT_LT(CountOf(body, "</option>"), CountOf(body, "<option"));
  for (std::size_t at = body.find("<option"); at != std::string::npos;
       at = body.find("<option", at + 1)) {
    // next is the first tag after this option's start tag. It must be this option's end tag or the
    // next option's start tag, never any other tag.
    const std::size_t next = body.find('<', body.find('>', at) + 1);
    EXPECT_TRUE(body.compare(next, 9, "</option>") == 0 || body.compare(next, 7, "<option") == 0)
        << body.substr(at, 60);
  }
}

TEST_F(SampleServiceTest, ResultInTheSixthDiv) {
  struct Case {
    const char *target;
    const char *sixth;
  };
  // The 1E15 case takes the "%.6g" branch of FormatAmount, the JPY-to-USD case the four-digit
  // branch below 1, and the zero amount the two-decimal branch.
  const Case cases[] = {
      {"/finance/converter?a=1&from=USD&to=EUR", "1 USD = 0.92 EUR"},
      {"/finance/converter?a=1&from=USD&to=JPY", "1 USD = 150.00 JPY"},
      {"/finance/converter?a=2.5&from=EUR&to=USD", "2.5 EUR = 2.72 USD"},
      {"/finance/converter?a=1&from=JPY&to=USD", "1 JPY = 0.006667 USD"},
      {"/finance/converter?a=1E15&from=USD&to=KRW", "1E15 USD = 1.33e+18 KRW"},
      {"/finance/converter?a=0&from=USD&to=EUR", "0 USD = 0.00 EUR"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.target);
    const Page page = FConverter.Get(c.target);
    EXPECT_EQ(page.status, 200);
    EXPECT_EQ(SixthDiv(page.body), c.sixth);
  }
}

TEST_F(SampleServiceTest, RefusesWhatItCannotConvert) {
  struct Case {
    const char *target;
    int status;
  };
  // Lower-case codes fail because FIndex matches exactly. "inf" fails ParseNumber's character
  // filter, "-1" its sign check, and "1e999" is out of range. The bare "?" lacks all three keys.
  const Case cases[] = {
      {"/finance/converter?a=1&from=USD&to=XXX", 400},
      {"/finance/converter?a=1&from=usd&to=EUR", 400},
      {"/finance/converter?a=abc&from=USD&to=EUR", 400},
      {"/finance/converter?a=-1&from=USD&to=EUR", 400},
      {"/finance/converter?a=inf&from=USD&to=EUR", 400},
      {"/finance/converter?a=1e999&from=USD&to=EUR", 400},
      {"/finance/converter?a=1e308&from=USD&to=IDR", 400},
      {"/finance/converter?a=1&from=USD", 400},
      {"/finance/converter?", 400},
      {"/finance/other", 404},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.target);
    EXPECT_EQ(FConverter.Get(c.target).status, c.status);
  }
}

TEST(SampleRates, MalformedTablesNameTheLine) {
  struct Case {
    const char *text;
    const char *message;
  };
  const Case cases[] = {
      {"USD 1 US Dollar\nEUR x Euro\n", "rates, line 2: not a positive rate"},
      {"USD 1 US Dollar\nEUR 0 Euro\n", "rates, line 2: not a positive rate"},
      {"# c\nUS 1 US Dollar\nEUR 1 Euro\n", "rates, line 2: not a three-letter code"},
      {"USD 1 US Dollar\nEUR 0.9\n", "rates, line 2: no name"},
      {"USD 1 US Dollar\nUSD 1 Again\n", "rates, line 2: code given twice"},
      {"USD 1 US Dollar\n", "rates: fewer than two currencies"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    try {
      ParseRates(c.text);
      ADD_FAILURE() << "no error";
    } catch (const std::runtime_error &e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

}  // namespace
