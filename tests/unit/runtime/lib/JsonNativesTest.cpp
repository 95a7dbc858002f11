// The JSON natives: the reader and the writer against the rows of their
// edge cases, the conformance suite of test_parsing (python3's json as the
// oracle of values), both directions at the nesting limit, and the writer's
// output read back by python3 and jq.
#include "tests/unit/runtime/lib/IoTestSupport.h"

#include "tests/support/OutsideTestData.h"

#include "runtime/lib/io/JsonText.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace {

using namespace zolv::runtime;
using namespace zolv::runtime::testing;

// The conformance suite's test_parsing folder, where ZOLV_JSON_TEST_SUITE_DIR
// names it or in the shared test data beside the checkout.
const zolv::testing::OutsideTestData &suite() {
  // Looked up once, on the first call. The static object outlives the tests' calls, so handing out
  // a reference to it is sound.
  static const zolv::testing::OutsideTestData data = zolv::testing::findOutsideTestData(
      "ZOLV_JSON_TEST_SUITE_DIR", ZOLV_SOURCE_ROOT, "testdata/json-test-suite/test_parsing", "y_array_empty.json");
  return data;
}
constexpr const char *kSuiteName = "the JSON conformance suite";

// "ok " and the compact text of the parsed value, or the error raised.
std::string parseOutcome(const std::string &text) {
  // The reader's error is taken before the writer runs, so a refusal is reported as the reader's
  // own: "[1,]" gives the bare exception text, while a value that reads but cannot be written
  // gives "write " and the error. The text goes in as a C string, so the bytes "123", zero, "4"
  // would be read as 123.
  void *value = zolv_io_json_JSON__parseNative(text.c_str());
  const std::string error = takeError();
  if (!error.empty()) return error;
  const std::string written = str(zolv_io_json_JSON__stringifyNative(value, false, 0));
  const std::string writeError = takeError();
  return writeError.empty() ? "ok " + written : "write " + writeError;
}

// `rfind(prefix, 0) == 0` matches at position 0 alone, a starts-with test. The names are sorted
// because a directory iterator gives them in no set order, and the order decides how the files
// reach the python3 oracle and which failure shows first.
std::vector<std::filesystem::path> suiteFiles(const std::string &prefix) {
  std::vector<std::filesystem::path> files;
  for (const auto &entry : std::filesystem::directory_iterator(suite().folder)) {
    if (entry.path().filename().string().rfind(prefix, 0) == 0) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// Files whose outcome differs from the suite's own y_ or n_ verdict, by
// design: a name repeated in an object is refused; a decoded U+0000 would end
// the runtime string early, so it is refused; a script's text ends at its
// first zero byte; form feed and vertical tab count as blanks.
const std::map<std::string, std::string> &suiteDeviations() {
  // Looked up by file name in both the y_ and the n_ test. The row's whole outcome is compared, so
  // rewording one of these messages in the reader means changing the row as well.
  static const std::map<std::string, std::string> rows = {
      {"y_object_duplicated_key.json", "zolv.io.json.JSONParseException: Duplicate JSON object property 'a'"},
      {"y_object_duplicated_key_and_value.json", "zolv.io.json.JSONParseException: Duplicate JSON object property 'a'"},
      {"y_object_escaped_null_in_key.json", "zolv.io.json.JSONParseException: U+0000 is not allowed in JSON strings"},
      {"y_string_null_escape.json", "zolv.io.json.JSONParseException: U+0000 is not allowed in JSON strings"},
      {"n_multidigit_number_then_00.json", "ok 123"},
      {"n_structure_whitespace_formfeed.json", "ok []"},
  };
  return rows;
}

TEST(JsonSuite, AcceptedDocumentsRoundTripAndMatchPython) {
  ZOLV_NEED_OUTSIDE_TEST_DATA(suite(), kSuiteName);
  std::vector<std::string> pairs;  // a file, then the text written for it
  for (const auto &file : suiteFiles("y_")) {
    const std::string name = file.filename().string();
    SCOPED_TRACE(name);
    const std::string outcome = parseOutcome(readRaw(file.string()));
    const auto deviation = suiteDeviations().find(name);
    if (deviation != suiteDeviations().end()) {
      EXPECT_EQ(outcome, deviation->second);
      // A deviating y_ file stops here and stays out of `pairs`: it was refused, so there is no
      // written text for python3 to compare.
      continue;
    }
    ASSERT_EQ(outcome.rfind("ok ", 0), 0u) << outcome;
    const std::string written = outcome.substr(3);
    // Written back and read again, the value is unchanged.
    EXPECT_EQ(parseOutcome(written), outcome);
    // The oracle script splits its input at newlines and takes the lines two by two, so a written
    // text must stay on one line. It does, because the compact layout adds no newlines and the
    // writer escapes those inside strings.
    pairs.push_back(file.string());
    pairs.push_back(written);
  }
  // Guards against a pass on an empty or partial folder. Two strings go in for a file, so more
  // than 180 of them means at least 91 files compared.
  ASSERT_GT(pairs.size(), 180u);
  // python3's json reads the suite's file and the written text as equal values.
  const std::vector<std::string> verdicts = pythonOracle(
      "json_suite_oracle",
      "import json, sys\n"
      "lines = sys.stdin.buffer.read().split(b'\\n')[:-1]\n"
      "for i in range(0, len(lines), 2):\n"
      "    original = json.loads(open(lines[i], 'rb').read())\n"
      "    written = json.loads(lines[i + 1])\n"
      "    print('same' if original == written else 'differ ' + lines[i].decode())\n",
      pairs);
  // One verdict for a pair; a script that died midway would print fewer, and the loop below would
  // pass over the gap.
  ASSERT_EQ(verdicts.size(), pairs.size() / 2);
  for (const std::string &verdict : verdicts) EXPECT_EQ(verdict, "same");
}

TEST(JsonSuite, RefusedDocumentsGiveAClearError) {
  ZOLV_NEED_OUTSIDE_TEST_DATA(suite(), kSuiteName);
  std::size_t refused = 0;
  for (const auto &file : suiteFiles("n_")) {
    const std::string name = file.filename().string();
    SCOPED_TRACE(name);
    const std::string outcome = parseOutcome(readRaw(file.string()));
    const auto deviation = suiteDeviations().find(name);
    if (deviation != suiteDeviations().end()) {
      EXPECT_EQ(outcome, deviation->second);
      continue;
    }
    EXPECT_EQ(outcome.rfind("zolv.io.json.JSONParseException: ", 0), 0u) << outcome;
    // The prefix alone is not enough: some message has to follow the exception's name.
    EXPECT_GT(outcome.size(), std::string("zolv.io.json.JSONParseException: ").size());
    ++refused;
  }
  // Deviating files are not counted, so at least 181 documents must have been refused with a
  // message of the reader's own.
  EXPECT_GT(refused, 180u);
}

TEST(JsonSuite, ImplementationDefinedOutcomes) {
  ZOLV_NEED_OUTSIDE_TEST_DATA(suite(), kSuiteName);
  // Numbers out of range are refused; bytes that are not UTF-8 pass unchanged.
  const std::map<std::string, std::string> outcomes = {
      {"i_number_double_huge_neg_exp.json", "zolv.io.json.JSONParseException: Invalid number"},
      {"i_number_huge_exp.json", "zolv.io.json.JSONParseException: Invalid number"},
      {"i_number_neg_int_huge_exp.json", "zolv.io.json.JSONParseException: Invalid number"},
      {"i_number_pos_double_huge_exp.json", "zolv.io.json.JSONParseException: Invalid number"},
      {"i_number_real_neg_overflow.json", "zolv.io.json.JSONParseException: Invalid number"},
      {"i_number_real_pos_overflow.json", "zolv.io.json.JSONParseException: Invalid number"},
      {"i_number_real_underflow.json", "zolv.io.json.JSONParseException: Invalid number"},
      {"i_number_too_big_neg_int.json", "zolv.io.json.JSONParseException: Invalid number"},
      {"i_number_too_big_pos_int.json", "zolv.io.json.JSONParseException: Invalid number"},
      {"i_number_very_big_negative_int.json", "zolv.io.json.JSONParseException: Invalid number"},
      {"i_object_key_lone_2nd_surrogate.json", "zolv.io.json.JSONParseException: Invalid unicode surrogate"},
      {"i_string_1st_surrogate_but_2nd_missing.json", "zolv.io.json.JSONParseException: Missing low unicode surrogate"},
      {"i_string_1st_valid_surrogate_2nd_invalid.json", "zolv.io.json.JSONParseException: Invalid low unicode surrogate"},
      {"i_string_UTF-16LE_with_BOM.json", "zolv.io.json.JSONParseException: Unexpected token"},
      {"i_string_UTF-8_invalid_sequence.json", "ok [\"\xe6\x97\xa5\xd1\x88\xfa\"]"},
      {"i_string_UTF8_surrogate_U+D800.json", "ok [\"\xed\xa0\x80\"]"},
      {"i_string_incomplete_surrogate_and_escape_valid.json", "zolv.io.json.JSONParseException: Missing low unicode surrogate"},
      {"i_string_incomplete_surrogate_pair.json", "zolv.io.json.JSONParseException: Invalid unicode surrogate"},
      {"i_string_incomplete_surrogates_escape_valid.json", "zolv.io.json.JSONParseException: Invalid low unicode surrogate"},
      {"i_string_invalid_lonely_surrogate.json", "zolv.io.json.JSONParseException: Missing low unicode surrogate"},
      {"i_string_invalid_surrogate.json", "zolv.io.json.JSONParseException: Missing low unicode surrogate"},
      {"i_string_invalid_utf-8.json", "ok [\"\xff\"]"},
      {"i_string_inverted_surrogates_U+1D11E.json", "zolv.io.json.JSONParseException: Invalid unicode surrogate"},
      {"i_string_iso_latin_1.json", "ok [\"\xe9\"]"},
      {"i_string_lone_second_surrogate.json", "zolv.io.json.JSONParseException: Invalid unicode surrogate"},
      {"i_string_lone_utf8_continuation_byte.json", "ok [\"\x81\"]"},
      {"i_string_not_in_unicode_range.json", "ok [\"\xf4\xbf\xbf\xbf\"]"},
      {"i_string_overlong_sequence_2_bytes.json", "ok [\"\xc0\xaf\"]"},
      {"i_string_overlong_sequence_6_bytes.json", "ok [\"\xfc\x83\xbf\xbf\xbf\xbf\"]"},
      {"i_string_overlong_sequence_6_bytes_null.json", "ok [\"\xfc\x80\x80\x80\x80\x80\"]"},
      {"i_string_truncated-utf-8.json", "ok [\"\xe0\xff\"]"},
      {"i_string_utf16BE_no_BOM.json", "zolv.io.json.JSONParseException: Unexpected token"},
      {"i_string_utf16LE_no_BOM.json", "zolv.io.json.JSONParseException: Unexpected token"},
      {"i_structure_500_nested_arrays.json", "ok " + std::string(500, '[') + std::string(500, ']')},
      {"i_structure_UTF-8_BOM_empty_object.json", "zolv.io.json.JSONParseException: Unexpected token"},
  };
  const auto files = suiteFiles("i_");
  // The equal counts together with the `contains` check below make files and rows match one to
  // one. A file added to the suite or dropped from it fails here, until the table has the outcome
  // chosen for it.
  EXPECT_EQ(files.size(), outcomes.size());
  for (const auto &file : files) {
    const std::string name = file.filename().string();
    SCOPED_TRACE(name);
    // Checked with ASSERT so that an unlisted file ends the test with its name in the trace; `at`
    // would throw for it.
    ASSERT_TRUE(outcomes.contains(name));
    EXPECT_EQ(parseOutcome(readRaw(file.string())), outcomes.at(name));
  }
}

// `outcome` has the form `parseOutcome` returns: "ok " and the compact text, or the exception's
// name and message.
struct ReaderRow {
  const char *text;
  const char *outcome;
};

TEST(JsonReader, EdgeCasesGiveTheirValuesOrMessages) {
  const ReaderRow rows[] = {
      {" [1, 2.5, -0, 1e2, \"x\", true, null] ", "ok [1,2.5,0,100.0,\"x\",true,null]"},
      {"{\"b\": 1, \"a\": 2}", "ok {\"a\":2,\"b\":1}"},
      {"{\"a\": 1, \"a\": 2}", "zolv.io.json.JSONParseException: Duplicate JSON object property 'a'"},
      {"{\"a\": 1, \"\\u0061\": 2}", "zolv.io.json.JSONParseException: Duplicate JSON object property 'a'"},
      // A repeated name is refused as soon as it is read, before what follows.
      {"{\"a\":1,\"a\":2,}", "zolv.io.json.JSONParseException: Duplicate JSON object property 'a'"},
      {"{\"b\":1,\"a\":2,\"b\":3", "zolv.io.json.JSONParseException: Duplicate JSON object property 'b'"},
      {"{\"b\":1,\"a\":2,\"b\":[}", "zolv.io.json.JSONParseException: Duplicate JSON object property 'b'"},
      {"{\"a\":1,\"a\"}", "zolv.io.json.JSONParseException: Duplicate JSON object property 'a'"},
      {"{\"a\":1,\"b\":2,\"a\" 3}", "zolv.io.json.JSONParseException: Duplicate JSON object property 'a'"},
      {"{\"b\":1,\"a\":{\"y\":1,\"x\":2,\"y\":3},\"a\":4}", "zolv.io.json.JSONParseException: Duplicate JSON object property 'y'"},
      {"[1,]", "zolv.io.json.JSONParseException: Unexpected token"},
      {"[1 2]", "zolv.io.json.JSONParseException: Expected ',' or ']'"},
      {"[1", "zolv.io.json.JSONParseException: Expected ',' or ']'"},
      {"{\"a\" 1}", "zolv.io.json.JSONParseException: Expected ':'"},
      {"{\"a\": 1 \"b\"}", "zolv.io.json.JSONParseException: Expected ',' or '}'"},
      {"{1: 2}", "zolv.io.json.JSONParseException: Expected string"},
      {"truex", "zolv.io.json.JSONParseException: Unexpected trailing data"},
      {"tru", "zolv.io.json.JSONParseException: Invalid token"},
      {"nul", "zolv.io.json.JSONParseException: Invalid token"},
      {"", "zolv.io.json.JSONParseException: Unexpected token"},
      {"012", "zolv.io.json.JSONParseException: Leading zeros are not allowed"},
      {"-", "zolv.io.json.JSONParseException: Invalid number"},
      {"1.", "zolv.io.json.JSONParseException: Expected digit after decimal point"},
      {"1e", "zolv.io.json.JSONParseException: Expected digit after exponent"},
      {"1e999", "zolv.io.json.JSONParseException: Invalid number"},
      // Above a Long's range, a whole number of 64 unsigned bits is a ULong
      // (as the writer writes one); beyond it, or below a Long's, refused.
      {"9223372036854775808", "ok 9223372036854775808"},
      {"18446744073709551615", "ok 18446744073709551615"},
      {"18446744073709551616", "zolv.io.json.JSONParseException: Invalid number"},
      {"-9223372036854775809", "zolv.io.json.JSONParseException: Invalid number"},
      {"9223372036854775807", "ok 9223372036854775807"},
      {"-9223372036854775808", "ok -9223372036854775808"},
      {"\"\\ud83d\\ude00\"", "ok \"\xf0\x9f\x98\x80\""},
      {"\"\\ud83d\"", "zolv.io.json.JSONParseException: Missing low unicode surrogate"},
      {"\"\\ud83d\\u0041\"", "zolv.io.json.JSONParseException: Invalid low unicode surrogate"},
      {"\"\\ude00\"", "zolv.io.json.JSONParseException: Invalid unicode surrogate"},
      {"\"\\u12\"", "zolv.io.json.JSONParseException: Invalid unicode escape"},
      {"\"\\x\"", "zolv.io.json.JSONParseException: Invalid escape sequence"},
      {"\"a\tb\"", "zolv.io.json.JSONParseException: Invalid control character in string"},
      {"\"abc", "zolv.io.json.JSONParseException: Unterminated string"},
      {"\"a\\u0000b\"", "zolv.io.json.JSONParseException: U+0000 is not allowed in JSON strings"},
      {"\f[\v1\r\n]\t", "ok [1]"},
      {"\"\\/\\b\\f\\n\\r\\t\\\\\\\"\"", "ok \"/\\b\\f\\n\\r\\t\\\\\\\"\""},
  };
  for (const ReaderRow &row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(parseOutcome(row.text), row.outcome);
  }
  // A null text gives null and raises nothing, unlike the empty text in the rows above, which is
  // an error.
  EXPECT_EQ(zolv_io_json_JSON__parseNative(nullptr), nullptr);
  EXPECT_EQ(takeError(), "");
  // The digits written back do not show which type was read, so the class is checked as well. The
  // field is read as a signed 64-bit number, where this value is -1; the cast brings back
  // 18446744073709551615.
  void *big = zolv_io_json_JSON__parseNative("18446744073709551615");
  EXPECT_EQ(std::string(Zolv_objectTypeName(big)), "ULong");
  EXPECT_EQ(static_cast<std::uint64_t>(Zolv_getField_i64(big, "_value")), UINT64_MAX);
}

// Gives the text or, if the writer raised, the error in its place, so one comparison covers both.
// Taking the error also leaves none pending for the next call.
std::string written(void *value, bool spaced, std::int64_t indent) {
  const std::string text = str(zolv_io_json_JSON__stringifyNative(value, spaced, indent));
  const std::string error = takeError();
  return error.empty() ? text : error;
}

// Two digits a byte, high half first: 0xe9 gives "e9". The loop variable is unsigned because a
// plain char may be signed, and a byte above 0x7f would then shift to a negative index. As hex,
// documents holding blanks, newlines or broken strings travel to python3 as single words.
std::string hexOf(const std::string &bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string hex;
  for (const unsigned char c : bytes) {
    hex.push_back(digits[c >> 4]);
    hex.push_back(digits[c & 15]);
  }
  return hex;
}

// Documents beside python3's json: what python3 accepts we read to the
// value it reads, written back byte for byte as its compact dump with sorted
// keys (a parsed object is a sorted map); what it refuses we refuse with the
// message of the row. Strings with and without escapes, names in order, out
// of order and repeated, short and long names, numbers at the edges.
TEST(JsonReader, DocumentsMatchPythonByteForByte) {
  // 255 objects, each holding an array, make 510 nested containers. That is under the 513 which
  // NestingLimitBothWays shows to be allowed, so this document has to be read.
  const std::string deep = [] {
    std::string text;
    for (int i = 0; i < 255; ++i) text += "{\"k\":[";
    text += "\"bottom\"";
    for (int i = 0; i < 255; ++i) text += "]}";
    return text;
  }();
  const std::string longText(5000, 'x');
  // Objects of 300 members whose names come in order, reversed and shuffled,
  // with and without one name repeated at the end.
  const auto members = [](const std::vector<int> &order, const std::string &tail) {
    // Builds {"k0000":0,"k0001":1,...}; a size above 1 means a member is already there and a comma
    // is due. Zero padding makes byte order equal number order, since k0002 sorts before k0010
    // where k2 would sort after k10. `tail` goes in before the closing brace and brings its own
    // comma, as in ,"k0299":0.
    std::string text = "{";
    for (const int i : order) {
      char name[16];
      std::snprintf(name, sizeof name, "k%04d", i);
      text += (text.size() > 1 ? ",\"" : "\"") + std::string(name) + "\":" + std::to_string(i);
    }
    return text + tail + "}";
  };
  std::vector<int> ascending(300);
  for (int i = 0; i < 300; ++i) ascending[i] = i;
  const std::vector<int> descending(ascending.rbegin(), ascending.rend());
  std::vector<int> shuffled(300);
  // 7919 shares no factor with 300, so this visits each number from 0 to 299 once: 0, 119, 238, 57
  // and so on. A multiplier that shared one would repeat names, and the shuffled document marked
  // valid would be refused as a duplicate.
  for (int i = 0; i < 300; ++i) shuffled[i] = (i * 7919) % 300;
  const std::string valid;
  const struct {
    std::string text;
    std::string message;  // empty: the document is valid
  } rows[] = {
      {"\"plain\"", valid},
      {"\"\"", valid},
      {"\"\\\"\"", valid},
      {"\"tail\\n\"", valid},
      {"\"\\tlead\"", valid},
      {"\"mid\\\\dle \\/ \\b\\f\\r\"", valid},
      {"\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80\"", valid},
      {"\"\\u00e9\\u20AC\\ud83d\\ude00\\uD834\\uDD1E\\u0001\\u0010\\u007f\"", valid},
      {"\"" + longText + "\"", valid},
      {"\"" + longText + "\\u0041\"", valid},
      {"[\"a\",\"bb\",\"\",\"c\\nd\",\"\\u0065\"]", valid},
      {"{\"b\":1,\"a\":2,\"c\":3}", valid},
      {"{\"z\":1,\"y\":2,\"x\":3,\"w\":4}", valid},
      {"{\"a\":1,\"ab\":2,\"abc\":3,\"b\":4}", valid},
      {"{\"abc\":1,\"ab\":2,\"a\":3}", valid},
      {"{\"a name longer than sixteen bytes\":1,\"another name longer than sixteen\":2,\"a\":3}", valid},
      {"{\"\xc3\xa9\":1,\"z\":2,\"\xef\xbf\xbf\":3,\"\xf0\x9f\x98\x80\":4,\"\\u00e8\":5}", valid},
      {"{\"tab\\tname\":\"v\",\"quote\\\"name\":null,\"\":true}", valid},
      {"{\"outer\":{\"inner\":[1,{\"x\":[]}],\"e\":{}},\"list\":[[],{},[[]]]}", valid},
      {"[0,-0,1,-1,9223372036854775807,-9223372036854775808,4611686018427387904]", valid},
      {"[0.5,-0.0,2.5e-3,1e-7,1.5e300,5e-324,1.7976931348623157e308,100.0,1E2,1e+2,0.1,-123.456]", valid},
      {" \t\r\n[ 1 , { \"a\" : [ true , false , null ] } ]\n ", valid},
      {deep, valid},
      {members(ascending, ""), valid},
      {members(descending, ""), valid},
      {members(shuffled, ""), valid},
      {"{}", valid},
      {"[]", valid},
      {" { } ", valid},
      {"[ ]", valid},
      {"[{},[],{\"\":[]},[{}],{\"a\":{}}]", valid},
      {"{\"b\":[1,2.5,true,null,\"s\",{},[]],\"a\":[[1],[2.5],[false]]}", valid},
      {"{\"c\":{\"y\":1,\"x\":2},\"d\":{\"a\":1,\"b\":2},\"e\":{\"b\":{\"d\":1,\"c\":2},\"a\":3}}", valid},
      {"{\"abc\":1,\"\":2,\"ab\":3,\"b\":4,\"a\":5,\"" + longText + "\":6,\"\xc3\xa9\":7,\"~\":8}", valid},
      {members(ascending, ",\"k0299\":0"), "Duplicate JSON object property 'k0299'"},
      {members(ascending, ",\"k0000\":0"), "Duplicate JSON object property 'k0000'"},
      {members(shuffled, ",\"k0150\":0"), "Duplicate JSON object property 'k0150'"},
      {"{\"a\":1,\"c\":2,\"b\":3,\"a\":4}", "Duplicate JSON object property 'a'"},
      {"{\"a\":1,\"b\":2,\"b\":3}", "Duplicate JSON object property 'b'"},
      {"{\"c\":1,\"b\":2,\"a\":3,\"b\":4}", "Duplicate JSON object property 'b'"},
      {"{\"a\":1,\"b\":2,\"a\":3}", "Duplicate JSON object property 'a'"},
      {"{\"b\":1,\"a\":2,\"b\":3}", "Duplicate JSON object property 'b'"},
      {"{\"a\":1,\"a\":2}", "Duplicate JSON object property 'a'"},
      {"{\"a\\\"b\":1,\"a\\u0022b\":2}", "Duplicate JSON object property 'a\"b'"},
      {"{\"" + longText + "\":1,\"" + longText + "\":2}", "Duplicate JSON object property '" + longText + "'"},
      {"[\"a\\qb\"]", "Invalid escape sequence"},
      {"[\"ab", "Unterminated string"},
      {"[\"ab\\", "Invalid escape sequence"},
      {"{\"a\":1,}", "Expected string"},
      {"{\"a\":1", "Expected ',' or '}'"},
      {"{\"a\"", "Expected ':'"},
      {"[\"\\ud800\\ud800\"]", "Invalid low unicode surrogate"},
      {"[\"\\udc00x\"]", "Invalid unicode surrogate"},
      {"[\"\\u00\"]", "Invalid unicode escape"},
      {"[\"a\nb\"]", "Invalid control character in string"},
      {"[01]", "Leading zeros are not allowed"},
      {"[1.e5]", "Expected digit after decimal point"},
      {"[1e+]", "Expected digit after exponent"},
      {"[-]", "Invalid number"},
      {"[1] x", "Unexpected trailing data"},
      {"[nulll]", "Expected ',' or ']'"},
  };
  std::vector<std::string> input;
  // The script reads its input with split(), which drops empty words. An empty document would
  // therefore get no verdict, and the count check below would fail.
  for (const auto &row : rows) input.push_back(hexOf(row.text));
  const std::vector<std::string> verdicts = pythonOracle(
      "json_reader_oracle",
      "import json, sys\n"
      "for line in sys.stdin.read().split():\n"
      "    try:\n"
      "        value = json.loads(bytes.fromhex(line).decode('utf-8'))\n"
      "    except ValueError:\n"
      "        print('refused')\n"
      "        continue\n"
      "    dumped = json.dumps(value, separators=(',', ':'), ensure_ascii=False, sort_keys=True)\n"
      "    try:\n"
      "        print('ok ' + dumped.encode('utf-8').hex())\n"
      "    except UnicodeEncodeError:\n"
      "        print('lone surrogate')\n",
      input);
  ASSERT_EQ(verdicts.size(), std::size(rows));
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const auto &row = rows[i];
    // Some rows hold names or strings of 5000 characters; the first 80 are enough to tell which
    // row failed.
    SCOPED_TRACE(row.text.substr(0, 80));
    const std::string outcome = parseOutcome(row.text);
    if (row.message.empty()) {
      // python3 has to accept the row first, because the comparison below takes the hex after the
      // "ok " of its verdict.
      ASSERT_EQ(verdicts[i].rfind("ok ", 0), 0u) << verdicts[i];
      EXPECT_EQ(outcome.rfind("ok ", 0), 0u) << outcome;
      // `substr` throws when its start lies beyond the end. The `min` lets an outcome shorter than
      // three characters fail as a mismatch and not as an exception.
      EXPECT_EQ(hexOf(outcome.substr(std::min<std::size_t>(3, outcome.size()))), verdicts[i].substr(3));
      continue;
    }
    EXPECT_EQ(outcome, "zolv.io.json.JSONParseException: " + row.message);
    // python3 keeps the last of repeated names and reads a lone surrogate
    // (which has no UTF-8); every other fault it refuses too.
    if (row.message.rfind("Duplicate", 0) == 0) EXPECT_EQ(verdicts[i].rfind("ok ", 0), 0u) << verdicts[i];
    else if (row.message.find("surrogate") != std::string::npos) EXPECT_EQ(verdicts[i], "lone surrogate");
    else EXPECT_EQ(verdicts[i], "refused");
  }
}

TEST(JsonReader, ParsedObjectsHoldTheirMembers) {
  // Out of order, in order and with one name inserted before the last: the
  // size and each member, read back through the map's own natives.
  for (const char *document : {"{\"c\":3,\"a\":1,\"b\":2}", "{\"a\":1,\"b\":2,\"c\":3}", "{\"a\":1,\"c\":3,\"b\":2}"}) {
    SCOPED_TRACE(document);
    void *map = zolv_io_json_JSON__parseNative(document);
    ASSERT_EQ(takeError(), "");
    // The count is kept where both the native and a direct read of the "size" field find it, and
    // the two must agree on a map the reader built.
    EXPECT_EQ(zolv_collections_Map_size(map), 3);
    EXPECT_EQ(Zolv_getField_i64(map, "size"), 3);
    // The numbers belong to the names, not to their places, so a reader that sorted the names
    // without moving their values along would fail on the first and third documents.
    for (const auto &[name, number] : {std::pair{"a", 1}, std::pair{"b", 2}, std::pair{"c", 3}}) {
      void *value = zolv_collections_Map__get(map, text(name));
      std::int64_t read = 0;
      ASSERT_TRUE(unboxInteger(value, read)) << name;
      EXPECT_EQ(read, number) << name;
    }
  }
  void *empty = zolv_io_json_JSON__parseNative("{}");
  EXPECT_EQ(zolv_collections_Map_size(empty), 0);
}

// The value type an object's items() tuples name comes from its members'
// types as read, in the document's order: a null then an Int leaves Int; an
// Int then a null, Object; one type throughout, that type.
TEST(JsonReader, ParsedObjectsRecordTypesInDocumentOrder) {
  // The first and third rows both read a null and then an Int, and both give Int, though sorting
  // by name puts the null first in one and last in the other. The second and fourth read the Int
  // first and give Object. Order of reading decides, not order of names.
  const struct {
    const char *document;
    const char *tupleClass;
  } rows[] = {
      {"{\"a\":null,\"b\":1}", "Tuple<String,Int>"},
      {"{\"b\":1,\"a\":null}", "Tuple<String,Object>"},
      {"{\"b\":null,\"a\":1}", "Tuple<String,Int>"},
      {"{\"a\":1,\"b\":null}", "Tuple<String,Object>"},
      {"{\"b\":\"x\",\"a\":1}", "Tuple<String,Object>"},
      {"{\"b\":2.5,\"a\":0.5}", "Tuple<String,Double>"},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.document);
    void *map = zolv_io_json_JSON__parseNative(row.document);
    ASSERT_EQ(takeError(), "");
    void *items = zolv_collections_Map_items(map);
    ASSERT_EQ(takeError(), "");
    // Looks at the first tuple alone. In the first row that tuple holds the null and is still
    // named for Int, so its class comes from the type recorded for the map and not from its own
    // value.
    EXPECT_EQ(classOf(zolv_collections_ArrayList_operator_index(items, 0)), row.tupleClass);
  }
}

// Parsed objects changed through the map natives behave as python3's dict
// under the same steps: each line of a case is one step, and the lines
// printed on both sides must be equal. "put k v" stores the Int v, "remove
// k", "get k", "in k" and "has v" (a value) answer, "in 1" asks for an Int
// key, "size" gives the count (and the "size" field), "clear" empties,
// "keys" lists the names and "dump" writes the document.
TEST(JsonReader, ParsedMapsChangeLikePythonDicts) {
  // Names built on this share their first 40 bytes and differ in the last one, so comparing a
  // leading part of them is not enough to order them or tell them apart.
  const std::string longName(40, 'n');
  // The first string of a case is the document, the rest are steps. In the first case "remove a"
  // answers True and then False, "remove zz" False, and what is left is {"aa":7,"b":20,"c":3}. The
  // script limits the steps: "get" needs a name that is present, since d[name] raises otherwise,
  // and "remove" takes a null value for a missing name, so no case holds a null.
  const std::vector<std::vector<std::string>> cases = {
      {"{\"b\":2,\"a\":1,\"c\":3}", "size", "in a", "in e", "in 1", "get c", "has 2", "has 9", "keys",
       "put aa 7", "put b 20", "remove a", "remove a", "remove zz", "size", "keys", "dump", "get b"},
      {"{\"a\":1,\"b\":2,\"c\":3,\"d\":4,\"e\":5}", "remove c", "dump", "put c 30", "put 0 0", "put z 26",
       "size", "keys", "dump"},
      {"{\"" + longName + "b\":1,\"" + longName + "a\":2,\"x\":{\"q\":1}}", "get " + longName + "a", "put " + longName + "c 3",
       "remove " + longName + "b", "keys", "dump", "size"},
      {"{\"m\":1,\"k\":2}", "clear", "size", "dump", "in m", "put m 5", "dump", "size"},
      {"{\"m\":1}", "remove m", "size", "dump", "put m 2", "dump"},
      {"{}", "size", "put a 1", "dump", "in a"},
  };
  std::vector<std::string> input;
  std::vector<std::string> ours;
  for (const auto &steps : cases) {
    // The document travels as hex because it may hold blanks, and the script cuts its line at the
    // first one. Both sides answer "doc", which marks in the output where a case begins.
    input.push_back("doc " + hexOf(steps[0]));
    ours.push_back("doc");
    void *map = zolv_io_json_JSON__parseNative(steps[0].c_str());
    ASSERT_EQ(takeError(), "") << steps[0];
    for (std::size_t i = 1; i < steps.size(); ++i) {
      const std::string &step = steps[i];
      input.push_back(step);
      // "put aa 7" splits into the verb "put", the rest "aa 7" and the name "aa", with 7 read
      // after the blank in the rest. A step of one word finds no blank: `substr` up to npos then
      // takes it whole as the verb, and rest and name are empty.
      const std::size_t space = step.find(' ');
      const std::string verb = step.substr(0, space);
      const std::string rest = space == std::string::npos ? "" : step.substr(space + 1);
      const std::string name = rest.substr(0, rest.find(' '));
      // Spelled as python3 prints its booleans, so the lines can be compared as text.
      const auto flag = [](bool value) { return std::string(value ? "True" : "False"); };
      if (verb == "put") {
        // Adds no line to `ours`, and neither does "clear"; the script prints nothing for these
        // two either. A verb that answers on one side only would shift the lines after it.
        zolv_collections_Map_put(map, text(name.c_str()), boxedInt(std::stoll(rest.substr(rest.find(' ') + 1))));
      } else if (verb == "remove") {
        ours.push_back(flag(zolv_collections_Map_remove(map, text(name.c_str()))));
      } else if (verb == "get") {
        ours.push_back(written(zolv_collections_Map__get(map, text(name.c_str())), false, 0));
      } else if (verb == "in") {
        // An Int key asked of a map whose names are strings has to answer False without raising,
        // as it does in python3.
        void *key = name == "1" ? boxedInt(1) : text(name.c_str());
        ours.push_back(flag(zolv_collections_Map_operator_in(map, key)));
      } else if (verb == "has") {
        ours.push_back(flag(zolv_collections_Map_containsValue(map, boxedInt(std::stoll(name)))));
      } else if (verb == "size") {
        EXPECT_EQ(Zolv_getField_i64(map, "size"), zolv_collections_Map_size(map)) << step;
        ours.push_back(std::to_string(zolv_collections_Map_size(map)));
      } else if (verb == "clear") {
        zolv_collections_Map_clear(map);
      } else if (verb == "keys") {
        ours.push_back(written(zolv_collections_Map_keys(map), false, 0));
      } else if (verb == "dump") {
        ours.push_back(written(map, false, 0));
      }
      // Checked after each step, so an error is charged to the step that raised it and is not left
      // for a later one.
      EXPECT_EQ(takeError(), "") << step;
    }
  }
  const std::vector<std::string> verdicts = pythonOracle(
      "json_parsed_maps_oracle",
      "import json, sys\n"
      "def dump(value):\n"
      "    return json.dumps(value, separators=(',', ':'), ensure_ascii=False, sort_keys=True)\n"
      "d = None\n"
      "for line in sys.stdin.read().split('\\n')[:-1]:\n"
      "    verb, _, rest = line.partition(' ')\n"
      "    name, _, number = rest.partition(' ')\n"
      "    if verb == 'doc':\n"
      "        d = json.loads(bytes.fromhex(rest).decode('utf-8'))\n"
      "        print('doc')\n"
      "    elif verb == 'put':\n"
      "        d[name] = int(number)\n"
      "    elif verb == 'remove':\n"
      "        print(d.pop(name, None) is not None or False)\n"
      "    elif verb == 'get':\n"
      "        print(dump(d[name]))\n"
      "    elif verb == 'in':\n"
      "        print((1 if name == '1' else name) in d)\n"
      "    elif verb == 'has':\n"
      "        print(int(name) in d.values())\n"
      "    elif verb == 'size':\n"
      "        print(len(d))\n"
      "    elif verb == 'clear':\n"
      "        d.clear()\n"
      "    elif verb == 'keys':\n"
      "        print(dump(sorted(d)))\n"
      "    elif verb == 'dump':\n"
      "        print(dump(d))\n",
      input);
  // Compares whole lists, so a missing or extra answer fails as surely as a wrong one.
  EXPECT_EQ(ours, verdicts);
}

TEST(JsonReader, NestingLimitBothWays) {
  const auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  // 513 arrays: the innermost at depth 512, the deepest allowed.
  EXPECT_EQ(parseOutcome(nested(513)), "ok " + nested(513));
  EXPECT_EQ(parseOutcome(nested(514)), "zolv.io.json.JSONParseException: JSON nesting depth exceeds 512");
  // No bracket is ever closed here, yet the error is the one for depth: the reader stops at the
  // limit and does not go on down through 100000 levels to the missing end.
  EXPECT_EQ(parseOutcome(std::string(100000, '[')), "zolv.io.json.JSONParseException: JSON nesting depth exceeds 512");
  void *list = zolv_collections_ArrayList_literal0();
  void *inner = list;
  // `list` is the first level, so the count starts at 1: 513 more lists, each put inside the one
  // before, make 514 levels, one more than allowed.
  for (int i = 1; i < 514; ++i) {
    void *next = zolv_collections_ArrayList_literal0();
    zolv_collections_ArrayList_add(inner, next);
    inner = next;
  }
  // A refused write gives back an empty text, not the part written before the limit was met; the
  // error says why.
  EXPECT_EQ(str(zolv_io_json_JSON__stringifyNative(list, false, 0)), "");
  EXPECT_EQ(takeError(), "zolv.io.json.JSONWriteException: JSON nesting depth exceeds 512");
  // The outer list's one element is a nest of 513 levels, the deepest that may be written. Reader
  // and writer therefore share one limit, and what the writer accepts here the reader can read
  // back.
  void *shallower = zolv_collections_ArrayList_operator_index(list, 0);
  EXPECT_EQ(str(zolv_io_json_JSON__stringifyNative(shallower, false, 0)), nested(513));
  EXPECT_EQ(takeError(), "");
}

TEST(JsonWriter, LayoutNumbersAndEscapes) {
  // An indent above zero puts members on their own lines, with 40 cut down to 16 and a negative
  // one taken as 0. `spaced` puts a blank after the comma when there are no line breaks, and after
  // the colon in either layout. Empty lists stay "[]" whatever the indent.
  void *pair = listOf("ArrayList", {boxedInt(1), boxedInt(2)});
  EXPECT_EQ(written(pair, false, 0), "[1,2]");
  EXPECT_EQ(written(pair, true, 0), "[1, 2]");
  EXPECT_EQ(written(pair, true, 2), "[\n  1,\n  2\n]");
  EXPECT_EQ(written(pair, true, 40), "[\n" + std::string(16, ' ') + "1,\n" + std::string(16, ' ') + "2\n]");
  EXPECT_EQ(written(pair, true, -3), "[1, 2]");
  EXPECT_EQ(written(listOf("ArrayList", {}), false, 4), "[]");
  void *map = Zolv_allocObject("SortedMap");
  zolv_collections_Map__set(map, text("a"), boxedInt(1));
  EXPECT_EQ(written(map, false, 0), "{\"a\":1}");
  EXPECT_EQ(written(map, true, 0), "{\"a\": 1}");
  EXPECT_EQ(written(listOf("ArrayList", {map, listOf("ArrayList", {})}), false, 2),
            "[\n  {\n    \"a\":1\n  },\n  []\n]");
  // Doubles: the shortest text that reads back the same, ".0" on integral values.
  const struct {
    double value;
    const char *text;
  } doubles[] = {{100.0, "100.0"}, {0.1, "0.1"}, {3.141592653589793, "3.141592653589793"},
                 {1234567.0, "1234567.0"}, {-0.0, "-0.0"}, {1e300, "1e+300"}, {5e-324, "5e-324"},
                 {2.5, "2.5"}, {1e21, "1e+21"}, {123456789012345680.0, "123456789012345680.0"}};
  // 123456789012345680.0 is written out in full, while 1e21 takes an exponent. python3 goes over
  // to exponents earlier and writes the first as 1.2345678901234568e+17, so such a value fits here
  // and not among the rows compared with its dump.
  for (const auto &row : doubles) EXPECT_EQ(written(boxedDouble(row.value), false, 0), row.text) << row.text;
  EXPECT_EQ(written(boxedFloat(0.5), false, 0), "0.5");
  EXPECT_EQ(written(boxedDouble(std::nan("")), false, 0),
            "zolv.io.json.JSONWriteException: NaN and infinity cannot be serialized as JSON numbers");
  EXPECT_EQ(written(boxedDouble(-INFINITY), false, 0),
            "zolv.io.json.JSONWriteException: NaN and infinity cannot be serialized as JSON numbers");
  // -1 sets all 64 bits, which read without a sign are 18446744073709551615. The writer has to go
  // by the class of the box and not print the stored number as signed.
  EXPECT_EQ(written(boxedAs("ULong", -1), false, 0), "18446744073709551615");
  EXPECT_EQ(written(boxedAs("Long", INT64_MIN), false, 0), "-9223372036854775808");
  EXPECT_EQ(written(boxedBool(true), false, 0), "true");
  EXPECT_EQ(written(nullptr, false, 0), "null");
  // A Char is written as a string of one character: 0x20AC becomes the three UTF-8 bytes e2 82 ac
  // between quotes.
  EXPECT_EQ(written(boxedAs("Char", 0x20AC), false, 0), "\"\xe2\x82\xac\"");
  EXPECT_EQ(written(text("t\tab\x01/\xc3\xa9\"\\"), false, 0), "\"t\\tab\\u0001/\xc3\xa9\\\"\\\\\"");
  // 0x1f is the last control character that JSON requires to be escaped, and its hex is written in
  // capitals; 0x7f lies above that range and passes as it is.
  EXPECT_EQ(written(text("\x1f\x7f"), false, 0), "\"\\u001F\x7f\"");
}

TEST(JsonWriter, CyclesMapKeysAndFieldObjects) {
  void *self = listOf("ArrayList", {boxedInt(1)});
  // The list now holds itself as its second element, so a writer that merely followed the elements
  // would go down until the depth limit. The error has to name the cycle instead.
  zolv_collections_ArrayList_add(self, self);
  EXPECT_EQ(written(self, false, 0), "zolv.io.json.JSONWriteException: Cyclic reference cannot be serialized as JSON");
  void *inner = listOf("ArrayList", {boxedInt(7)});
  // The same list twice, side by side, is no cycle. The check may count only the lists still being
  // written, so `inner` must be forgotten once its closing bracket is out.
  EXPECT_EQ(written(listOf("ArrayList", {inner, inner}), false, 0), "[[7],[7]]");
  void *keys = Zolv_allocObject("HashMap");
  // The Int 1 and the text "1" are two keys to the map but one name in JSON. Writing both would
  // give a document that this reader itself refuses as a duplicate.
  zolv_collections_Map__set(keys, boxedInt(1), boxedInt(1));
  zolv_collections_Map__set(keys, text("1"), boxedInt(2));
  EXPECT_EQ(written(keys, false, 0), "zolv.io.json.JSONWriteException: Multiple map keys produce the JSON property name '1'");
  // One leading underscore is dropped from a field's name, and a field with two is left out. The
  // numerator comes before the denominator though it was set second, and a before b though _b was
  // set first, so the order written is not the order of setting.
  void *fraction = Zolv_allocObject("FractionWithoutRecord");
  Zolv_setField_i64(fraction, "_denominator", 3);
  Zolv_setField_i64(fraction, "_numerator", 1);
  Zolv_setField_ptr(fraction, "_b", text("b"));
  Zolv_setField_ptr(fraction, "__cache", text("hidden"));
  Zolv_setField_double(fraction, "a", 0.5);
  EXPECT_EQ(written(fraction, true, 0), "{\"numerator\": 1, \"denominator\": 3, \"a\": 0.5, \"b\": \"b\"}");
  void *tuple = Zolv_allocObject("Tuple");
  zolv_collections_Tuple_ctor(tuple, listOf("ArrayList", {boxedInt(1), boxedInt(2)}));
  // A tuple stays on one line even with an indent of 2, where the list of the same two numbers in
  // the layout test is broken over four.
  EXPECT_EQ(written(tuple, true, 2), "[1, 2]");
  EXPECT_EQ(written(tuple, false, 0), "[1,2]");
}

TEST(JsonWriter, OutputReadsBackInPythonAndJq) {
  void *map = Zolv_allocObject("SortedMap");
  zolv_collections_Map__set(map, text("text"), text("quote \" slash \\ tab \t bell \x07 \xe2\x82\xac"));
  zolv_collections_Map__set(map, text("numbers"),
                            listOf("ArrayList", {boxedInt(-5), boxedDouble(0.1), boxedDouble(1e-7), boxedDouble(2.0)}));
  zolv_collections_Map__set(map, text("nested"),
                            listOf("ArrayList", {listOf("ArrayList", {}), nullptr, boxedBool(false)}));
  std::vector<std::string> texts;
  for (const std::int64_t indent : {0, 2}) {
    for (const bool spaced : {false, true}) texts.push_back(written(map, spaced, indent));
  }
  std::string joined;
  // Indented texts hold newlines, so a newline cannot part them. U+001E can, because the writer
  // escapes control characters inside strings and the byte does not appear in a text. It also
  // follows the last text, and the script drops the piece after it.
  for (const std::string &text : texts) joined += text + "\x1e";
  const std::vector<std::string> verdicts = pythonOracle(
      "json_writer_oracle",
      "import json, sys\n"
      "expected = {'text': 'quote \" slash \\\\ tab \\t bell \\x07 \\u20ac', 'numbers': [-5, 0.1, 1e-07, 2.0],\n"
      "            'nested': [[], None, False]}\n"
      "data = sys.stdin.buffer.read().decode()\n"
      "for chunk in data.split('\\x1e')[:-1]:\n"
      "    print('same' if json.loads(chunk) == expected else 'differ ' + chunk)\n",
      {joined});
  // Two indents by two spacings give four texts, and each needs a verdict of its own.
  ASSERT_EQ(verdicts.size(), texts.size());
  for (const std::string &verdict : verdicts) EXPECT_EQ(verdict, "same");
  // jq is optional: where the shell does not find it, this part is passed over and python3's
  // reading stands alone.
  if (std::system("command -v jq > /dev/null 2>&1") == 0) {
    ScratchFolder scratch("jq");
    for (const std::string &text : texts) {
      writeRaw(scratch.at("doc.json"), text);
      // With -e, jq also fails when its last output is false or null. These documents are objects,
      // so a status of zero means the file was read as JSON.
      EXPECT_EQ(std::system(("jq -e . " + scratch.at("doc.json") + " > /dev/null").c_str()), 0) << text;
    }
  }
}

} // namespace
