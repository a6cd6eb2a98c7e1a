/*
 * Pins down the roster's JSON text in both directions by comparing exact strings. The writing
 * tests build states in memory and check the compact and indented forms; the reading tests decode
 * text and, where it is accepted, encode the result again to compare it. A fault in the compact
 * writer can therefore fail reading cases too. Most tests walk a table of named cases, and
 * SCOPED_TRACE puts the case at hand into a failure message.
 */
#include "roster_codec.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace quilvane {
namespace {

// The defaults matter to the expected texts: a score of 0 is still written, while a false demo
// flag leaves its key out.
Member member(std::string id, std::string name, std::int64_t score = 0, bool demo = false) {
  return {std::move(id), std::move(name), score, demo};
}

// Shared by the writing and reading tests, so a change here must be matched in the expected page
// form and in the reordered input that has to decode to this same state.
RosterState pageDocument() {
  RosterState state;
  // The first class has a list and the second has none, so one document covers both the array and
  // the null form of a class's members.
  state.classes = std::vector<ClassRoster>{
      {"c1", "一班", std::vector<Member>{member("m1", "小明", 12, true), member("m2", "Ann", 0)}},
      {"c2", "二班", std::nullopt}};
  state.activeClassId = "c1";
  state.mode = "race";
  state.muted = true;
  return state;
}

// ---- writing ---------------------------------------------------------------

TEST(RosterWriting, CompactFormFollowsKeyOrderAndOmissions) {
  struct Case {
    const char* name;
    RosterState state;
    const char* expected;
  };
  // emplace() makes both lists present but empty, which differs from never setting them: present
  // members are written as [], unset members as null.
  RosterState emptyClasses;
  emptyClasses.classes.emplace();
  emptyClasses.members.emplace();
  RosterState topLevel;
  topLevel.members = std::vector<Member>{member("a", "A", 3, false)};
  // An empty active class id is expected to leave the key out, just as the id of an untouched
  // state does.
  topLevel.activeClassId = "";
  topLevel.mode = "sky";
  RosterState extremes;
  extremes.members =
      std::vector<Member>{member("min", "x", std::numeric_limits<std::int64_t>::min()),
                          member("max", "y", std::numeric_limits<std::int64_t>::max())};
  // The page form is split over two raw literals that the compiler joins; no line break or space
  // lies between them in the expected text.
  const Case cases[] = {
      {"page form: members null first, demo only when true, class without list as null",
       pageDocument(),
       R"({"members":null,"classes":[{"id":"c1","name":"一班","members":[{"id":"m1","name":"小明","score":12,"demo":true},)"
       R"({"id":"m2","name":"Ann","score":0}]},{"id":"c2","name":"二班","members":null}],"activeClassId":"c1","mode":"race","muted":true})"},
      {"empty document keeps mode and muted", RosterState{},
       R"({"members":null,"mode":"","muted":false})"},
      {"present empty lists: members [] kept, classes [] left out", emptyClasses,
       R"({"members":[],"mode":"","muted":false})"},
      {"top-level members without classes or active class", topLevel,
       R"({"members":[{"id":"a","name":"A","score":3}],"mode":"sky","muted":false})"},
      {"64-bit extremes in plain decimal", extremes,
       R"({"members":[{"id":"min","name":"x","score":-9223372036854775808},{"id":"max","name":"y","score":9223372036854775807}],"mode":"","muted":false})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(encodeCompact(c.state), c.expected);
  }
}

TEST(RosterWriting, TextEscapes) {
  struct Case {
    const char* name;
    std::string text;
    std::string expected;
  };
  // The control characters need an explicit length of 4, since a plain literal would end at its
  // leading NUL. Where a b follows a hex escape the literal is split, because b is a hex digit and
  // "\xffb" would be read as one escape. The neighbours are chosen close in bytes: U+2027 and
  // U+202A encode as E2 80 A7 and E2 80 AA, on either side of the escaped E2 80 A8 and E2 80 A9,
  // so a check of the first two bytes alone would fail here.
  const Case cases[] = {
      {"quote and backslash", "a\"b\\c", R"("a\"b\\c")"},
      {"short escapes", "\b\f\n\r\t", R"("\b\f\n\r\t")"},
      {"other controls in lower-case hex", std::string("\x00\x01\x0b\x1f", 4),
       R"("\u0000\u0001\u000b\u001f")"},
      {"markup characters", "<b>&amp;</b>", R"("\u003cb\u003e\u0026amp;\u003c/b\u003e")"},
      {"line and paragraph separators", "x\u2028y\u2029z", R"("x\u2028y\u2029z")"},
      {"neighbours of the separators stay as they are", "\u2027\u202a\u20ac",
       "\"\u2027\u202a\u20ac\""},
      {"DEL, slash, Chinese, emoji and U+3000 as they are", "\x7f/中文\U0001F600\u3000",
       "\"\x7f/中文\U0001F600\u3000\""},
      {"a bad byte becomes U+FFFD",
       "a\xff"
       "b",
       "\"a\uFFFDb\""},
      {"a cut sequence becomes one U+FFFD",
       "a\xe4\xb8"
       "b",
       "\"a\uFFFDb\""},
      {"an overlong form becomes one U+FFFD per byte", "\xc0\xaf", "\"\uFFFD\uFFFD\""},
      {"an encoded surrogate is not UTF-8", "\xed\xa0\x80", "\"\uFFFD\uFFFD\uFFFD\""},
      {"a cut sequence at the end", "z\xf0\x9f\x98", "\"z\uFFFD\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(encodeText(c.text), c.expected);
  }
  // Escapes apply inside documents too, keys and values alike.
  RosterState state;
  state.mode = "<&>";
  EXPECT_EQ(encodeCompact(state), R"({"members":null,"mode":"\u003c\u0026\u003e","muted":false})");
}

// Two spaces per level and one after each colon, no newline at the end, and an empty list stays on
// one line as []. The first state has classes without top-level members, the second the reverse,
// so both omissions are seen in this form too.
TEST(RosterWriting, IndentedFormForBackups) {
  RosterState oneEmptyClass;
  oneEmptyClass.classes = std::vector<ClassRoster>{{"c1", "一班", std::vector<Member>{}}};
  oneEmptyClass.activeClassId = "c1";
  oneEmptyClass.mode = "farm";
  EXPECT_EQ(encodeIndented(oneEmptyClass),
            "{\n"
            "  \"members\": null,\n"
            "  \"classes\": [\n"
            "    {\n"
            "      \"id\": \"c1\",\n"
            "      \"name\": \"一班\",\n"
            "      \"members\": []\n"
            "    }\n"
            "  ],\n"
            "  \"activeClassId\": \"c1\",\n"
            "  \"mode\": \"farm\",\n"
            "  \"muted\": false\n"
            "}");

  RosterState withMember;
  // The markup escapes hold in the indented form as well; the doubled backslashes in the expected
  // text stand for single ones in the output.
  withMember.members = std::vector<Member>{member("m", "<李>", 5, true)};
  EXPECT_EQ(encodeIndented(withMember),
            "{\n"
            "  \"members\": [\n"
            "    {\n"
            "      \"id\": \"m\",\n"
            "      \"name\": \"\\u003c李\\u003e\",\n"
            "      \"score\": 5,\n"
            "      \"demo\": true\n"
            "    }\n"
            "  ],\n"
            "  \"mode\": \"\",\n"
            "  \"muted\": false\n"
            "}");
}

TEST(RosterWriting, SnapshotCompact) {
  // With no state the snapshot still carries the state key, as null, so a reader finds both keys
  // at revision 0.
  EXPECT_EQ(encodeCompact(Snapshot{0, std::nullopt}), R"({"revision":0,"state":null})");
  RosterState state;
  state.mode = "music";
  EXPECT_EQ(encodeCompact(Snapshot{42, state}),
            R"({"revision":42,"state":{"members":null,"mode":"music","muted":false}})");
}

// ---- reading ---------------------------------------------------------------

TEST(RosterReading, AcceptedDocuments) {
  struct Case {
    const char* name;
    std::string input;
    std::string reencoded;  // encodeCompact of the result, or "absent"
  };
  // Taken from the writer rather than spelled out, so the first two cases check a round trip; the
  // literal page form in the writing tests fixes what this text is.
  const std::string canonical = encodeCompact(pageDocument());
  const Case cases[] = {
      {"own output reads back the same", canonical, canonical},
      {"keys in another order and letter case",
       R"( {"MUTED":true,"Mode":"race","activeclassid":"c1","Classes":[
          {"Members":[{"Demo":true,"SCORE":12,"Name":"小明","ID":"m1"},{"name":"Ann","id":"m2","score":0}],"NAME":"一班","Id":"c1"},
          {"name":"二班","id":"c2"}]} )",
       canonical},
      {"a long s folds onto s",
       R"({"claſſes":[{"id":"c","name":"n","members":[]}],"activeClassId":"c"})",
       R"({"members":null,"classes":[{"id":"c","name":"n","members":[]}],"activeClassId":"c","mode":"","muted":false})"},
      {"unknown keys are dropped at every level",
       R"({"version":3,"extra":{"a":[1,{"b":[[[]]]}]},"mode":"sky","members":[{"id":"x","name":"y","score":1,"hue":0.5,"tags":["a"]}]})",
       R"({"members":[{"id":"x","name":"y","score":1}],"mode":"sky","muted":false})"},
      {"a later duplicate wins, whatever its case",
       R"({"mode":"farm","MODE":"sky","muted":true,"Muted":false,"mode":"town"})",
       R"({"members":null,"mode":"town","muted":false})"},
      {"a later list replaces an earlier one",
       R"({"members":[{"id":"a","name":"a"}],"members":[]})",
       R"({"members":[],"mode":"","muted":false})"},
      {"null leaves empty values",
       R"({"members":null,"classes":null,"activeClassId":null,"mode":null,"muted":null})",
       R"({"members":null,"mode":"","muted":false})"},
      {"null over an earlier value empties it",
       R"({"mode":"farm","mode":null,"members":[{"id":"a","name":"b","score":5,"score":null}]})",
       R"({"members":[{"id":"a","name":"b","score":0}],"mode":"","muted":false})"},
      {"a null list element is an empty member", R"({"members":[null]})",
       R"({"members":[{"id":"","name":"","score":0}],"mode":"","muted":false})"},
      {"integers at the 64-bit limits and minus zero",
       R"({"members":[{"id":"a","name":"a","score":-9223372036854775808},{"id":"b","name":"b","score":9223372036854775807},{"id":"c","name":"c","score":-0}]})",
       R"({"members":[{"id":"a","name":"a","score":-9223372036854775808},{"id":"b","name":"b","score":9223372036854775807},{"id":"c","name":"c","score":0}],"mode":"","muted":false})"},
      {"escapes decode, and are written back by the writing rules",
       R"({"mode":"\u003C\/\u4e2d\ud83d\ude00\u2028\u0007"})",
       "{\"members\":null,\"mode\":\"\\u003c/中\U0001F600\\u2028\\u0007\",\"muted\":false}"},
      {"ill-formed UTF-8 inside a text becomes U+FFFD per maximal part",
       "{\"mode\":\"a\xff\xe4\xb8|\xed\xa0\x80|\xc0\xaf|\xf4\x90\x80\x80|\xe4\xb8\"}",
       "{\"members\":null,\"mode\":\"a\uFFFD\uFFFD|\uFFFD\uFFFD\uFFFD|\uFFFD\uFFFD|"
       "\uFFFD\uFFFD\uFFFD\uFFFD|\uFFFD\",\"muted\":false}"},
      {"unpaired surrogate escapes become U+FFFD",
       R"({"mode":"\ud800|\udc00|\uDBFF\u0041|\ud800\ud800"})",
       "{\"members\":null,\"mode\":\"\uFFFD|\uFFFD|\uFFFDA|\uFFFD\uFFFD\",\"muted\":false}"},
      {"an escaped quote does not end the text", R"({"mode":"\"\ud800"})",
       "{\"members\":null,\"mode\":\"\\\"\uFFFD\",\"muted\":false}"},
      {"white space around the value", " \n\t{}\r\n ",
       R"({"members":null,"mode":"","muted":false})"},
      {"null document", " null ", "absent"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result<std::optional<RosterState>> decoded = decodeRoster(c.input);
    // Must come before value() is used; being fatal, it also ends the whole test at the first
    // refused case.
    ASSERT_TRUE(decoded.ok()) << decoded.error();
    // A null document decodes successfully to an empty optional, which is not an error and not an
    // empty roster; "absent" keeps it apart from the text that {} gives.
    EXPECT_EQ(decoded.value() ? encodeCompact(*decoded.value()) : "absent", c.reencoded);
  }
  // Key order and case do not matter: the records are the same.
  EXPECT_EQ(decodeRoster(cases[1].input).value(), pageDocument());
}

TEST(RosterReading, DecodingErrors) {
  struct Case {
    const char* name;
    std::string input;
    // Matched as a substring, which leaves the rest of the message free to change, such as the
    // parser's own wording after "parse error".
    std::string errorPart;  // a part of the decoder's text
  };
  // The first six inputs fail as JSON; the others are well-formed but have the wrong type or
  // range. An integer is judged by its spelling, so 1.0 and 1e2 are refused though their values
  // are whole, and the two scores out of range are each one step past the 64-bit limits.
  const Case cases[] = {
      {"empty input", "", "parse error"},
      {"two values", "{} {}", "parse error"},
      {"unfinished object", R"({"members":[)", "parse error"},
      {"bad byte outside texts", "{\xff}", "parse error"},
      {"raw control inside a text", "{\"mode\":\"a\nb\"}", "parse error"},
      {"comment", "{/* x */}", "parse error"},
      {"document is a list", "[]", "the document: expected an object"},
      {"document is a text", R"("x")", "the document: expected an object"},
      {"score as text", R"({"members":[{"score":"1"}]})", R"("score": expected an integer)"},
      {"score with a fraction", R"({"members":[{"score":1.0}]})", "found the number 1.0"},
      {"score with an exponent", R"({"members":[{"score":1e2}]})", "found the number 1e2"},
      {"score just above 64 bits", R"({"members":[{"score":9223372036854775808}]})",
       "beyond signed 64 bits"},
      {"score just below 64 bits", R"({"members":[{"score":-9223372036854775809}]})",
       "found the number -9223372036854775809"},
      {"name as number", R"({"classes":[{"members":[{"name":5}]}]})",
       R"("name": expected a string)"},
      {"demo as number", R"({"members":[{"demo":0}]})", R"("demo": expected a boolean)"},
      {"muted as text", R"({"muted":"true"})", R"("muted": expected a boolean)"},
      {"classes as object", R"({"classes":{}})", R"("classes": expected an array)"},
      {"member as number", R"({"members":[1]})", R"(an element of "members": expected an object)"},
      {"class as list", R"({"classes":[[]]})", R"(an element of "classes": expected an object)"},
      {"active class as number", R"({"activeClassId":1})", R"("activeClassId": expected a string)"},
      {"mode as list", R"({"mode":[]})", R"("mode": expected a string)"},
      {"the key's own spelling is reported", R"({"MODE":{}})", R"("MODE": expected a string)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result<std::optional<RosterState>> decoded = decodeRoster(c.input);
    ASSERT_FALSE(decoded.ok());
    EXPECT_NE(decoded.error().find(c.errorPart), std::string::npos) << decoded.error();
  }
}

TEST(RosterReading, DeepNestingInAnUnknownKeyIsSkipped) {
  // The parser does not recurse, so depth costs no stack.
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  // The mode key comes after the nested value, so reading it back as "sky" shows that skipping
  // stopped at the matching bracket.
  Result<std::optional<RosterState>> decoded =
      decodeRoster(R"({"x":)" + deep + R"(,"mode":"sky"})");
  ASSERT_TRUE(decoded.ok()) << decoded.error();
  EXPECT_EQ(decoded.value()->mode, "sky");
}

TEST(ScalarReading, ArgumentsByTheSameRules) {
  // Folds value and failure into one string, so both kinds of case compare the same way and
  // value() is not touched after an error.
  const auto i = [](std::string_view text) {
    Result<std::int64_t> r = decodeInteger(text);
    return r ? std::to_string(r.value()) : "error";
  };
  EXPECT_EQ(i("41"), "41");
  EXPECT_EQ(i(" -9223372036854775808 "), "-9223372036854775808");
  // As with a null key in a document, null gives the type's empty value: 0 here, false and an
  // empty text below.
  EXPECT_EQ(i("null"), "0");
  // The first is one above the largest 64-bit value; the empty text and "1 2" show that exactly
  // one JSON value is required.
  for (const char* bad : {"9223372036854775808", "1.5", "2e3", "\"1\"", "true", "", "1 2"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(i(bad), "error");
  }

  EXPECT_TRUE(decodeBoolean("true").value());
  EXPECT_FALSE(decodeBoolean("null").value());
  EXPECT_FALSE(decodeBoolean("1").ok());

  EXPECT_EQ(decodeText(R"("班\u0041")").value(), "班A");
  EXPECT_EQ(decodeText("null").value(), "");
  EXPECT_EQ(decodeText("\"\xff\"").value(), "\uFFFD");
  EXPECT_FALSE(decodeText("7").ok());
  // An unfinished value must fail with a message that is not empty; its wording is left open.
  EXPECT_NE(decodeText("[").error(), "");
}

}  // namespace
}  // namespace quilvane
