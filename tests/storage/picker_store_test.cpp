#include "picker_store.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "picker_round.h"
#include "roster_store.h"
#include "storage_support.h"

namespace quilvane {
namespace {

using testing::RawDatabase;
using testing::TempFolder;

// A round of `count` ids, the first `picked` of them drawn.
std::string roundOf(std::size_t count, std::size_t picked = 0) {
  std::string remaining, drawn;
  for (std::size_t i = 0; i < count; ++i) {
    std::string& list = i < picked ? drawn : remaining;
    list += (list.empty() ? "\"m" : ",\"m") + std::to_string(i) + "\"";
  }
  return R"({"remaining":[)" + remaining + R"(],"picked":[)" + drawn + "]}";
}

TEST(PickerRound, OnlyWellFormedRoundsPass) {
  struct Case {
    const char* name;
    std::string json;
    const char* compact;  // nullptr: refused
  };
  const Case cases[] = {
      {"a round", R"({"picked":["b"], "remaining":["a","c"]})",
       R"({"picked":["b"],"remaining":["a","c"]})"},
      {"empty lists", R"({"remaining":[],"picked":[]})", R"({"picked":[],"remaining":[]})"},
      {"further fields dropped", R"({"remaining":["a"],"picked":[],"seed":4})",
       R"({"picked":[],"remaining":["a"]})"},
      {"not JSON", "{remaining", nullptr},
      {"null", "null", nullptr},
      {"a list", "[]", nullptr},
      {"no picked", R"({"remaining":["a"]})", nullptr},
      {"picked not a list", R"({"remaining":[],"picked":"a"})", nullptr},
      {"a number as id", R"({"remaining":[1],"picked":[]})", nullptr},
      {"a blank id", R"({"remaining":["　"],"picked":[]})", nullptr},
      {"an id twice in one list", R"({"remaining":["a","a"],"picked":[]})", nullptr},
      {"an id in both lists", R"({"remaining":["a"],"picked":["a"]})", nullptr},
      {"the most members", roundOf(kMaxRoundMembers, 10), ""},
      {"one member too many", roundOf(kMaxRoundMembers + 1, 10), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result<std::string> round = normalizePickerRound(c.json);
    if (c.compact == nullptr) {
      EXPECT_EQ(round.error(), kRoundInvalid);
    } else {
      ASSERT_TRUE(round.ok()) << round.error();
      if (*c.compact) {
        EXPECT_EQ(round.value(), c.compact);
      }
    }
  }
}

class PickerStoreTest : public ::testing::Test {
 protected:
  BoardStorePtr open() {
    Result<BoardStorePtr> store = openStore(path);
    EXPECT_TRUE(store.ok()) << store.error();
    return store ? std::move(store).value() : nullptr;
  }
  std::optional<std::string> load(BoardStore& store, std::string_view classId) {
    auto round = loadPickerRound(store, classId);
    EXPECT_TRUE(round.ok()) << round.error();
    return round ? round.value() : std::nullopt;
  }

  TempFolder folder;
  std::string path = folder.file("quilvane.sqlite");
};

TEST_F(PickerStoreTest, EachClassKeepsItsLatestRoundAcrossReopening) {
  {
    BoardStorePtr store = open();
    ASSERT_TRUE(store);
    EXPECT_EQ(load(*store, "c1"), std::nullopt);
    ASSERT_TRUE(savePickerRound(*store, "c1", R"({"remaining":["a","b"],"picked":[]})").ok());
    ASSERT_TRUE(savePickerRound(*store, "c2", R"({"remaining":["x"],"picked":["y"]})").ok());
    ASSERT_TRUE(savePickerRound(*store, "c1", R"({"remaining":["b"],"picked":["a"]})").ok());
  }
  BoardStorePtr again = open();
  ASSERT_TRUE(again);
  EXPECT_EQ(load(*again, "c1"), R"({"picked":["a"],"remaining":["b"]})");
  EXPECT_EQ(load(*again, "c2"), R"({"picked":["y"],"remaining":["x"]})");
  EXPECT_EQ(load(*again, "c3"), std::nullopt);
  // The roster row is not touched by the picker.
  EXPECT_EQ(RawDatabase(path).rows(), (std::vector<RawDatabase::Row>{{1, 0, "null"}}));
}

TEST_F(PickerStoreTest, RefusedRoundsAndClassIdsWriteNothing) {
  BoardStorePtr store = open();
  ASSERT_TRUE(store);
  ASSERT_TRUE(savePickerRound(*store, "c1", R"({"remaining":["a"],"picked":[]})").ok());
  EXPECT_EQ(savePickerRound(*store, "c1", R"({"remaining":["a","a"],"picked":[]})").error(),
            kRoundInvalid);
  EXPECT_EQ(savePickerRound(*store, " ", R"({"remaining":[],"picked":[]})").error(),
            kClassIdInvalid);
  EXPECT_EQ(load(*store, "c1"), R"({"picked":[],"remaining":["a"]})");
  EXPECT_EQ(load(*store, " "), std::nullopt);
}

TEST_F(PickerStoreTest, OlderFileGainsTheTableAndAHandDamagedRowReadsAsNoRound) {
  {
    // A file from before the picker: the roster row alone.
    RawDatabase raw(path);
    ASSERT_EQ(raw.exec("CREATE TABLE roster ( id INTEGER PRIMARY KEY CHECK (id = 1), revision "
                       "INTEGER NOT NULL,"
                       " payload TEXT NOT NULL ); INSERT INTO roster VALUES (1, 4, 'null');"),
              "");
  }
  BoardStorePtr store = open();
  ASSERT_TRUE(store);
  ASSERT_TRUE(savePickerRound(*store, "c1", R"({"remaining":["a"],"picked":[]})").ok());
  EXPECT_EQ(RawDatabase(path).rows(), (std::vector<RawDatabase::Row>{{1, 4, "null"}}));
  ASSERT_EQ(RawDatabase(path).exec(
                "UPDATE picker_rounds SET round = '{\"remaining\":[7]}' WHERE class_id = 'c1';"),
            "");
  EXPECT_EQ(load(*store, "c1"), std::nullopt);
}

TEST_F(PickerStoreTest, ADatabaseErrorComesBackWithSqliteText) {
  BoardStorePtr store = open();
  ASSERT_TRUE(store);
  ASSERT_EQ(RawDatabase(path).exec("DROP TABLE picker_rounds;"), "");
  EXPECT_EQ(loadPickerRound(*store, "c1").error(), "no such table: picker_rounds");
  EXPECT_EQ(savePickerRound(*store, "c1", R"({"remaining":[],"picked":[]})").error(),
            "no such table: picker_rounds");
}

}  // namespace
}  // namespace quilvane
