#include "core/proto/src/db/raw_store_key.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <sqlcipher/sqlite3.h>

#include <string>
#include <vector>

#include "core/proto/src/db/store_test_env.h"
#include "core/proto/src/db/testing/table_values.h"
#include "tests/support/temp_dir.h"

namespace core::stn {
namespace {

using testing::RealKeyDerivation;
using testing::StoreTest;
using testing::TableValues;

// A connection of the raw engine keyed with |key|, with |rounds| of key
// derivation where it is a passphrase (0: the engine's own count).
sqlite3* KeyedConnection(const std::string& path, const std::string& key, int rounds) {
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  EXPECT_EQ(sqlite3_key(db, key.data(), static_cast<int>(key.size())), SQLITE_OK);
  if (rounds > 0) {
    const std::string pragma = "PRAGMA kdf_iter = " + std::to_string(rounds) + ";";
    EXPECT_EQ(sqlite3_exec(db, pragma.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
  }
  return db;
}

int RunSql(sqlite3* db, const char* sql) {
  return sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
}

TEST(RawStoreKey, ReadsAndWritesWhatThePassphraseDoesAndTheReverse) {
  // Four rounds, as tests derive, and the engine's own count.
  for (const int rounds : {4, 0}) {
    SCOPED_TRACE(rounds);
    qtest::TempDir dir("raw-key");
    const std::string path = dir.path() + "/data";
    sqlite3* made = KeyedConnection(path, "passphrase", rounds);
    ASSERT_EQ(
        RunSql(made, "PRAGMA journal_mode=WAL; CREATE TABLE t(v); INSERT INTO t VALUES('a');"),
        SQLITE_OK);
    ASSERT_EQ(sqlite3_close(made), SQLITE_OK);
    const std::string head = qtest::ReadFileText(path).substr(0, 16);

    const std::string raw = RawStoreKey(path, "passphrase", rounds);
    ASSERT_EQ(raw.size(), 3u + 96u);
    sqlite3* keyed = KeyedConnection(path, raw, 0);
    EXPECT_EQ(TableValues(keyed), (std::vector<std::string>{"a"}));
    ASSERT_EQ(RunSql(keyed, "INSERT INTO t VALUES('b');"), SQLITE_OK);
    // Both kinds at once on one file, as the store's and the checkpoints'.
    sqlite3* beside = KeyedConnection(path, "passphrase", rounds);
    EXPECT_EQ(TableValues(beside), (std::vector<std::string>{"a", "b"}));
    ASSERT_EQ(RunSql(beside, "INSERT INTO t VALUES('c');"), SQLITE_OK);
    EXPECT_EQ(TableValues(keyed), (std::vector<std::string>{"a", "b", "c"}));
    ASSERT_EQ(sqlite3_close(beside), SQLITE_OK);
    ASSERT_EQ(sqlite3_close(keyed), SQLITE_OK);

    sqlite3* again = KeyedConnection(path, "passphrase", rounds);
    EXPECT_EQ(TableValues(again), (std::vector<std::string>{"a", "b", "c"}));
    ASSERT_EQ(sqlite3_close(again), SQLITE_OK);
    // The salt, and with it every later derivation, stays.
    EXPECT_EQ(qtest::ReadFileText(path).substr(0, 16), head);
    EXPECT_EQ(RawStoreKey(path, "passphrase", rounds), raw);
  }
}

TEST(RawStoreKey, NoneWithoutASaltAndNoReadingForAnotherPassphrase) {
  qtest::TempDir dir("raw-key");
  const std::string path = dir.path() + "/data";
  EXPECT_EQ(RawStoreKey(path, "passphrase", 4), "");
  qtest::WriteFileText(path, "short");
  EXPECT_EQ(RawStoreKey(path, "passphrase", 4), "");

  ASSERT_EQ(std::remove(path.c_str()), 0);
  sqlite3* made = KeyedConnection(path, "passphrase", 4);
  ASSERT_EQ(RunSql(made, "CREATE TABLE t(v); INSERT INTO t VALUES('a');"), SQLITE_OK);
  ASSERT_EQ(sqlite3_close(made), SQLITE_OK);
  for (const std::string& raw :
       {RawStoreKey(path, "another", 4), RawStoreKey(path, "passphrase", 5)}) {
    sqlite3* keyed = KeyedConnection(path, raw, 0);
    EXPECT_EQ(TableValues(keyed),
              (std::vector<std::string>{"error " + std::to_string(SQLITE_NOTADB)}));
    sqlite3_close(keyed);
  }
}

// A file made with a new key is the passphrase's file: read by the
// passphrase, its salt giving back the same raw key; each new key draws its
// own salt.
TEST(RawStoreKey, ANewKeyMakesTheFileOfThePassphrase) {
  for (const int rounds : {4, 0}) {
    SCOPED_TRACE(rounds);
    qtest::TempDir dir("raw-key");
    const std::string path = dir.path() + "/data";
    const std::string made_with = NewStoreKey("passphrase", rounds);
    ASSERT_EQ(made_with.size(), 3u + 96u);
    EXPECT_NE(NewStoreKey("passphrase", rounds), made_with);
    sqlite3* made = KeyedConnection(path, made_with, 0);
    ASSERT_EQ(
        RunSql(made, "PRAGMA journal_mode=WAL; CREATE TABLE t(v); INSERT INTO t VALUES('a');"),
        SQLITE_OK);
    ASSERT_EQ(sqlite3_close(made), SQLITE_OK);
    EXPECT_EQ(RawStoreKey(path, "passphrase", rounds), made_with);
    sqlite3* plain = KeyedConnection(path, "passphrase", rounds);
    ASSERT_EQ(RunSql(plain, "INSERT INTO t VALUES('b');"), SQLITE_OK);
    EXPECT_EQ(TableValues(plain), (std::vector<std::string>{"a", "b"}));
    ASSERT_EQ(sqlite3_close(plain), SQLITE_OK);
  }
}

// The derivation is PBKDF2-HMAC-SHA1 for every passphrase the engine takes:
// empty, within one hash block, a block long, longer (hashed first), with
// zero bytes; and for a few rounds as for many.
TEST(RawStoreKey, TheDerivationIsPbkdf2WithHmacSha1) {
  const std::string passphrases[] = {"",
                                     "p",
                                     std::string("a\0b", 3),
                                     std::string(63, 'k'),
                                     std::string(64, 'k'),
                                     std::string(65, 'k'),
                                     std::string(200, '\xfe')};
  for (const std::string& passphrase : passphrases) {
    for (const int rounds : {1, 2, 999, 1000, 1501}) {
      SCOPED_TRACE(::testing::Message() << passphrase.size() << " bytes, " << rounds << " rounds");
      const std::string made = NewStoreKey(passphrase, rounds);
      ASSERT_EQ(made.size(), 3u + 96u);
      unsigned char salt[16];
      for (size_t i = 0; i < sizeof(salt); ++i) {
        salt[i] =
            static_cast<unsigned char>(std::stoi(made.substr(2 + 64 + 2 * i, 2), nullptr, 16));
      }
      unsigned char key[32];
      ASSERT_EQ(PKCS5_PBKDF2_HMAC_SHA1(passphrase.data(), static_cast<int>(passphrase.size()), salt,
                                       sizeof(salt), rounds, sizeof(key), key),
                1);
      std::string hex;
      for (const unsigned char byte : key) {
        static const char kDigits[] = "0123456789abcdef";
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 0xf];
      }
      EXPECT_EQ(made.substr(2, 64), hex);
    }
  }
}

class DB2RawKeyTest : public StoreTest {
 protected:
  RealKeyDerivation real_keys_;
};

// The store made the file with its passphrase; reopened, it keys the file
// raw; a connection with the passphrase reads what either wrote.
TEST_F(DB2RawKeyTest, AFileReopenedWithTheRawKeyStaysTheFileOfThePassphrase) {
  ASSERT_TRUE(OpenCurrent());
  ASSERT_TRUE(db()->executeSql("CREATE TABLE t(v);"));
  ASSERT_TRUE(db()->executeSql("INSERT INTO t VALUES('before');"));
  db()->closeDB();
  ASSERT_TRUE(OpenCurrent());
  ASSERT_TRUE(db()->executeSql("INSERT INTO t VALUES('after');"));
  db()->closeDB();
  sqlite3* plain = KeyedConnection(Path(), "key-one", 0);
  EXPECT_EQ(TableValues(plain), (std::vector<std::string>{"after", "before"}));
  sqlite3_close(plain);
  // Another passphrase is refused as before.
  EXPECT_FALSE(db()->Open("key-two", false) && db()->Upgrade() == 0);
}

}  // namespace
}  // namespace core::stn
