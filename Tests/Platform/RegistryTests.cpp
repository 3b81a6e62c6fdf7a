// RegistryTests.cpp - the in-memory registry: values and their types, access
// rights and the write-deny hook, the key lifecycle, and handle hygiene.
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "QxTestSupport.h"

namespace {

// Every test starts from an empty registry and must close what it opened.
class RegistryTest : public ::testing::Test {
 protected:
  // The registry belongs to the process, so keys left by an earlier test would otherwise show up
  // in this one.
  void SetUp() override { QxTestRegistryReset(); }
  // The handles are counted before the reset, because a reset drops open handles and would hide a
  // leak.
  void TearDown() override {
    EXPECT_EQ(0u, QxTestRegistryOpenHandles()) << "a test left registry handles open";
    QxTestRegistryReset();
  }

  // Makes the key or opens an existing one, and gives the caller a handle to close. The check is
  // an EXPECT because ASSERT cannot be used in a function that returns a value; on failure the
  // test goes on with whatever handle the call left, null at worst or as set by the call.
  static HKEY Create(HKEY root, const char16_t* path, REGSAM sam = KEY_ALL_ACCESS, DWORD* disposition = nullptr) {
    HKEY key = nullptr;
    EXPECT_EQ(ERROR_SUCCESS, RegCreateKeyExW(root, path, 0, nullptr, REG_OPTION_NON_VOLATILE, sam, nullptr, &key,
                                             disposition))
        << U8(path);
    return key;
  }
  // Returns the raw code without checking it, so that tests can expect failures as well as
  // success.
  static LONG Open(HKEY root, const char16_t* path, REGSAM sam, HKEY* key) {
    return RegOpenKeyExW(root, path, 0, sam, key);
  }
  // Writes the text with its terminating zero and counts in bytes: "abcdef" is (6 + 1) * 2 = 14. A
  // null name writes the key's default value.
  static LONG SetSz(HKEY key, const char16_t* name, const std::u16string& text) {
    return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                          static_cast<DWORD>((text.size() + 1) * sizeof(char16_t)));
  }
  // Opens for reading and closes at once, so a probe leaves the handle count as it was. Any
  // failure to open reads as absent, not just a missing key.
  static bool Exists(HKEY root, const char16_t* path) {
    HKEY key = nullptr;
    if (Open(root, path, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
  }
  // Walks the index up from 0 until the registry reports no more items, and keeps the order in
  // which the names come. The handle needs the right to enumerate.
  static std::vector<std::u16string> SubkeyNames(HKEY key) {
    std::vector<std::u16string> names;
    for (DWORD i = 0;; ++i) {
      char16_t name[256];
      // Set again for each name: the call takes the capacity here and overwrites it with the
      // length of the name.
      DWORD cch = 256;
      LONG rc = RegEnumKeyExW(key, i, name, &cch, nullptr, nullptr, nullptr, nullptr);
      if (rc == ERROR_NO_MORE_ITEMS) break;
      EXPECT_EQ(ERROR_SUCCESS, rc);
      // Without this a handle that cannot enumerate would fail at every index and the loop would
      // not end.
      if (rc != ERROR_SUCCESS) break;
      EXPECT_EQ(std::char_traits<char16_t>::length(name), cch) << "the count excludes the zero";
      names.emplace_back(name, cch);
    }
    return names;
  }
};

// Copies n raw bytes, so that values of different types can be compared in one table.
std::vector<BYTE> Bytes(const void* p, size_t n) {
  auto b = static_cast<const BYTE*>(p);
  return std::vector<BYTE>(b, b + n);
}

struct ValueCase {
  const char* row;
  const char16_t* name;       // as written
  const char16_t* queryName;  // as read back (other case, or null for the default value)
  DWORD type;
  std::vector<BYTE> data;
};

// Writes each value, asks for its size, then reads it back, with the name in another case in some
// rows.
TEST_F(RegistryTest, ValuesReadBackWithTheirTypeAndSize) {
  const char16_t sz[] = u"/opt/qx/libQxvDSRulesOM.so";
  const char16_t multi[] = u"a\0bc\0";  // two strings and the closing empty one
  const DWORD dword = 0x12345678u;
  const ULONGLONG qword = 0x1122334455667788ull;
  // The zero in the middle would cut the data short if it were handled as text.
  const BYTE binary[] = {1, 2, 0, 3};
  // The string sizes come from sizeof and so include the terminators. The last row writes zero
  // bytes, where data() of the empty vector may be null; a null pointer is acceptable with a size
  // of 0.
  const ValueCase cases[] = {
      {"sz", u"Path", u"PATH", REG_SZ, Bytes(sz, sizeof sz)},
      {"dword", u"Count", u"count", REG_DWORD, Bytes(&dword, sizeof dword)},
      {"qword", u"Big", u"bIG", REG_QWORD, Bytes(&qword, sizeof qword)},
      {"binary", u"Blob", u"Blob", REG_BINARY, Bytes(binary, sizeof binary)},
      {"multi_sz", u"List", u"List", REG_MULTI_SZ, Bytes(multi, sizeof multi)},
      {"default_by_empty_name", u"", nullptr, REG_SZ, Bytes(sz, sizeof sz)},
      {"empty_data", u"Nothing", u"Nothing", REG_BINARY, {}},
  };
  HKEY key = Create(HKEY_LOCAL_MACHINE, u"Software\\Acme");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row);
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key, c.name, 0, c.type, c.data.data(), static_cast<DWORD>(c.data.size())));
    // 99 is none of the types in the table, so a call that leaves the type unset is noticed. With
    // a null data pointer the call answers with the size alone.
    DWORD type = 99, size = 0;
    ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExW(key, c.queryName, nullptr, &type, nullptr, &size)) << "size query";
    EXPECT_EQ(c.type, type);
    EXPECT_EQ(c.data.size(), size);
    // Four bytes more than needed: the returned size must be that of the data, not of the buffer.
    std::vector<BYTE> got(c.data.size() + 4, 0xCC);
    size = static_cast<DWORD>(got.size());
    type = 99;
    ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExW(key, c.queryName, nullptr, &type, got.data(), &size));
    EXPECT_EQ(c.type, type);
    // Checked before the resize, which would otherwise cut or pad the buffer to a wrong size and
    // blur the comparison.
    ASSERT_EQ(c.data.size(), size);
    got.resize(size);
    EXPECT_EQ(c.data, got);
  }
  EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(key));
}

TEST_F(RegistryTest, SmallBufferAnswersMoreDataWithTheNeededSize) {
  HKEY key = Create(HKEY_CURRENT_USER, u"Software\\Acme");
  ASSERT_EQ(ERROR_SUCCESS, SetSz(key, u"Name", u"abcdef"));
  // Six bytes, too few for the 14 of "abcdef" with its zero.
  BYTE buf[6];
  DWORD size = sizeof buf;
  DWORD type = 0;
  // The type and the needed size are filled in despite the error, so a caller can allocate and ask
  // again.
  EXPECT_EQ(ERROR_MORE_DATA, RegQueryValueExW(key, u"Name", nullptr, &type, buf, &size));
  EXPECT_EQ(14u, size);
  EXPECT_EQ(REG_SZ, type);
  // Exactly the needed size is enough.
  BYTE exact[14];
  size = sizeof exact;
  EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExW(key, u"Name", nullptr, nullptr, exact, &size));
  // Compares 14 bytes, so the terminating zero is covered too.
  EXPECT_EQ(0, std::memcmp(exact, u"abcdef", 14));
  EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(key));
}

TEST_F(RegistryTest, ValueErrorsAndRewrites) {
  HKEY key = Create(HKEY_LOCAL_MACHINE, u"Software\\Acme");
  DWORD size = 0;
  // A missing value is an error even when just the size is asked for.
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegQueryValueExW(key, u"Missing", nullptr, nullptr, nullptr, &size));
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegQueryValueExW(key, nullptr, nullptr, nullptr, nullptr, &size))
      << "no default value yet";
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegDeleteValueW(key, u"Missing"));

  DWORD one = 1;
  ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key, u"V", 0, REG_DWORD, reinterpret_cast<BYTE*>(&one), 4));
  DWORD reserved = 0;
  BYTE buf[8];
  // The reserved argument must be null; a pointer is refused even though the value exists.
  EXPECT_EQ(ERROR_INVALID_PARAMETER, RegQueryValueExW(key, u"V", &reserved, nullptr, nullptr, &size));
  EXPECT_EQ(ERROR_INVALID_PARAMETER, RegQueryValueExW(key, u"V", nullptr, nullptr, buf, nullptr))
      << "data without a size";
  // Null data with a size of 4 is refused, and V keeps what it had.
  EXPECT_EQ(ERROR_INVALID_PARAMETER, RegSetValueExW(key, u"V", 0, REG_BINARY, nullptr, 4));

  // A rewrite replaces type and data; the name keeps one entry whatever its case.
  ASSERT_EQ(ERROR_SUCCESS, SetSz(key, u"v", u"x"));
  DWORD type = 0;
  // "x" and its zero take (1 + 1) * 2 = 4 bytes. The DWORD before it was 4 bytes as well, so the
  // type is what proves the rewrite.
  EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExW(key, u"V", nullptr, &type, nullptr, &size));
  EXPECT_EQ(REG_SZ, type);
  EXPECT_EQ(4u, size);
  EXPECT_EQ(ERROR_SUCCESS, RegDeleteValueW(key, u"V"));
  // Asked for by the lower-case name after deleting the upper-case one: had the rewrite made a
  // second entry, it would be found here.
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegQueryValueExW(key, u"v", nullptr, nullptr, nullptr, &size));
  EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(key));
}

// The rights a handle is opened with, and the code expected from each operation through it.
struct RightsCase {
  const char* row;
  REGSAM sam;
  LONG query, set, deleteValue, enumerate, createNew;
};

TEST_F(RegistryTest, HandleGrantsOnlyTheAccessItWasOpenedWith) {
  // KEY_READ contains the query and enumerate rights, KEY_WRITE those to set values and create
  // subkeys. Deleting a value goes with the right to set it, so set_only may delete but not create
  // a key, while write may do both.
  const RightsCase cases[] = {
      {"read", KEY_READ, ERROR_SUCCESS, ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED, ERROR_SUCCESS, ERROR_ACCESS_DENIED},
      {"query_only", KEY_QUERY_VALUE, ERROR_SUCCESS, ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED,
       ERROR_ACCESS_DENIED},
      {"set_only", KEY_SET_VALUE, ERROR_ACCESS_DENIED, ERROR_SUCCESS, ERROR_SUCCESS, ERROR_ACCESS_DENIED,
       ERROR_ACCESS_DENIED},
      {"write", KEY_WRITE, ERROR_ACCESS_DENIED, ERROR_SUCCESS, ERROR_SUCCESS, ERROR_ACCESS_DENIED, ERROR_SUCCESS},
      {"all", KEY_ALL_ACCESS, ERROR_SUCCESS, ERROR_SUCCESS, ERROR_SUCCESS, ERROR_SUCCESS, ERROR_SUCCESS},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row);
    // A row with write access deletes Name and creates New, so the next row needs a fresh tree.
    QxTestRegistryReset();
    HKEY setup = Create(HKEY_LOCAL_MACHINE, u"Software\\Acme");
    ASSERT_EQ(ERROR_SUCCESS, SetSz(setup, u"Name", u"x"));
    // Gives the enumeration below an entry to find, and serves the check of opening an existing
    // subkey.
    RegCloseKey(Create(setup, u"Existing"));
    RegCloseKey(setup);

    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, Open(HKEY_LOCAL_MACHINE, u"Software\\Acme", c.sam, &key));
    DWORD size = 0;
    EXPECT_EQ(c.query, RegQueryValueExW(key, u"Name", nullptr, nullptr, nullptr, &size));
    EXPECT_EQ(c.set, SetSz(key, u"Other", u"y"));
    // Comes after the query, which needs Name to be still there.
    EXPECT_EQ(c.deleteValue, RegDeleteValueW(key, u"Name"));
    char16_t name[32];
    DWORD cch = 32;
    EXPECT_EQ(c.enumerate, RegEnumKeyExW(key, 0, name, &cch, nullptr, nullptr, nullptr, nullptr));
    // A non-null start value, so the check below can see that a failed call really cleared it.
    HKEY sub = reinterpret_cast<HKEY>(1);
    EXPECT_EQ(c.createNew, RegCreateKeyExW(key, u"New", 0, nullptr, 0, KEY_READ, nullptr, &sub, nullptr));
    if (c.createNew == ERROR_SUCCESS) {
      RegCloseKey(sub);
    } else {
      EXPECT_EQ(nullptr, sub) << "the out-handle is cleared on failure";
      // Looked up through a new handle with read access, since c.sam may not allow it through this
      // one.
      EXPECT_FALSE(Exists(HKEY_LOCAL_MACHINE, u"Software\\Acme\\New"));
    }
    // Opening an existing subkey through RegCreateKeyExW needs no create right.
    DWORD disposition = 0;
    ASSERT_EQ(ERROR_SUCCESS,
              RegCreateKeyExW(key, u"Existing", 0, nullptr, 0, KEY_READ, nullptr, &sub, &disposition));
    EXPECT_EQ(REG_OPENED_EXISTING_KEY, disposition);
    RegCloseKey(sub);
    EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(key));
  }
}

TEST_F(RegistryTest, DenyWriteRefusesWritesAtAndBelowTheKeyButAllowsReading) {
  HKEY setup = Create(HKEY_LOCAL_MACHINE, u"Software\\Acme\\Rules");
  ASSERT_EQ(ERROR_SUCCESS, SetSz(setup, u"Name", u"x"));
  RegCloseKey(setup);
  // Set after the tree is built, as the same calls would be refused from here on.
  QxTestRegistryDenyWrite(HKEY_LOCAL_MACHINE, u"Software\\Acme", true);

  HKEY key = reinterpret_cast<HKEY>(1);
  EXPECT_EQ(ERROR_ACCESS_DENIED, Open(HKEY_LOCAL_MACHINE, u"Software\\Acme", KEY_WRITE, &key));
  EXPECT_EQ(nullptr, key);
  // Reaches the key below the denied one, and in another case: the denial is inherited and ignores
  // case like any other path.
  EXPECT_EQ(ERROR_ACCESS_DENIED, Open(HKEY_LOCAL_MACHINE, u"SOFTWARE\\acme\\Rules", KEY_ALL_ACCESS, &key));
  // One write right among read rights is enough for refusal; the handle is not quietly reduced to
  // reading.
  EXPECT_EQ(ERROR_ACCESS_DENIED, Open(HKEY_LOCAL_MACHINE, u"Software\\Acme", KEY_READ | KEY_SET_VALUE, &key));
  EXPECT_EQ(ERROR_ACCESS_DENIED, RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Acme\\Rules", 0, nullptr, 0,
                                                 KEY_ALL_ACCESS, nullptr, &key, nullptr));
  // Asks for a read handle, yet making the key is itself a write. The check after it shows that no
  // part of the two-level path was left behind.
  EXPECT_EQ(ERROR_ACCESS_DENIED, RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Acme\\New\\Deeper", 0, nullptr, 0,
                                                 KEY_READ, nullptr, &key, nullptr));
  EXPECT_FALSE(Exists(HKEY_LOCAL_MACHINE, u"Software\\Acme\\New"));
  EXPECT_EQ(ERROR_ACCESS_DENIED, RegDeleteTreeW(HKEY_LOCAL_MACHINE, u"Software\\Acme\\Rules"));
  // Deleting from above the denied key would remove it too, so the whole deletion is refused.
  EXPECT_EQ(ERROR_ACCESS_DENIED, RegDeleteTreeW(HKEY_LOCAL_MACHINE, u"Software")) << "the denied key lies below";

  // Reading still works, and the read handle cannot be used to write.
  ASSERT_EQ(ERROR_SUCCESS, Open(HKEY_LOCAL_MACHINE, u"Software\\Acme\\Rules", KEY_READ, &key));
  DWORD size = 0;
  EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExW(key, u"Name", nullptr, nullptr, nullptr, &size));
  // Refused because the handle was opened for reading.
  EXPECT_EQ(ERROR_ACCESS_DENIED, SetSz(key, u"Name", u"y"));
  RegCloseKey(key);
  DWORD disposition = 0;
  // Creating is allowed when it comes down to opening an existing key for reading.
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Acme\\Rules", 0, nullptr, 0, KEY_READ,
                                           nullptr, &key, &disposition));
  EXPECT_EQ(REG_OPENED_EXISTING_KEY, disposition);
  RegCloseKey(key);

  // Neighbours, including one whose name only starts alike, stay writable.
  RegCloseKey(Create(HKEY_LOCAL_MACHINE, u"Software\\AcmeTools"));
  // The same path under another root is a different key and is not covered.
  RegCloseKey(Create(HKEY_CURRENT_USER, u"Software\\Acme"));

  QxTestRegistryDenyWrite(HKEY_LOCAL_MACHINE, u"Software\\Acme", false);
  // Lifting the denial restores write access with the stored value still in place.
  ASSERT_EQ(ERROR_SUCCESS, Open(HKEY_LOCAL_MACHINE, u"Software\\Acme\\Rules", KEY_WRITE, &key));
  EXPECT_EQ(ERROR_SUCCESS, SetSz(key, u"Name", u"y"));
  RegCloseKey(key);
}

TEST_F(RegistryTest, DenyWriteOnAPredefinedRootAndThroughTheClassesAlias) {
  // Set through HKEY_CLASSES_ROOT and tested through the machine path below, which leads to the
  // same key.
  QxTestRegistryDenyWrite(HKEY_CLASSES_ROOT, u"CLSID", true);
  HKEY key = nullptr;
  EXPECT_EQ(ERROR_ACCESS_DENIED, RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Classes\\CLSID\\{1}", 0, nullptr, 0,
                                                 KEY_WRITE, nullptr, &key, nullptr));
  // A sibling of CLSID, so it stays writable.
  RegCloseKey(Create(HKEY_CLASSES_ROOT, u"Other"));

  // An empty path denies the root itself, whose predefined handle is used without opening and
  // otherwise allows writing.
  QxTestRegistryDenyWrite(HKEY_CURRENT_USER, u"", true);
  EXPECT_EQ(ERROR_ACCESS_DENIED, SetSz(HKEY_CURRENT_USER, u"Name", u"x")) << "the root itself grants only reading";
  EXPECT_EQ(ERROR_ACCESS_DENIED, RegCreateKeyExW(HKEY_CURRENT_USER, u"Software", 0, nullptr, 0, KEY_READ, nullptr,
                                                 &key, nullptr));
  // The denial of one root leaves another alone.
  EXPECT_EQ(ERROR_SUCCESS, SetSz(HKEY_LOCAL_MACHINE, u"Name", u"x"));
}

TEST_F(RegistryTest, CreateOpenEnumerateDeleteRoundTrip) {
  DWORD disposition = 0;
  // One trailing backslash is accepted and adds no empty key name.
  HKEY rules = Create(HKEY_LOCAL_MACHINE, u"Software\\Acme\\Rules\\", KEY_ALL_ACCESS, &disposition);
  EXPECT_EQ(REG_CREATED_NEW_KEY, disposition) << "the whole path is made";
  HKEY again = Create(HKEY_LOCAL_MACHINE, u"software\\ACME\\rules", KEY_ALL_ACCESS, &disposition);
  EXPECT_EQ(REG_OPENED_EXISTING_KEY, disposition);
  RegCloseKey(again);

  // Deliberately not in alphabetical order, so that a sorted listing would differ from the order
  // of creation.
  for (const char16_t* name : {u"Zeta", u"alpha", u"Mid"}) RegCloseKey(Create(rules, name));
  // Finds alpha without regard to case; the listing below must keep three entries and the first
  // spelling.
  RegCloseKey(Create(rules, u"ALPHA"));  // the same key
  EXPECT_EQ((std::vector<std::u16string>{u"Zeta", u"alpha", u"Mid"}), SubkeyNames(rules))
      << "order of creation, names as created";

  char16_t name[5];
  // The capacity counts units with the zero, the answer without it: "Zeta" fails with 4, fits with
  // 5 and comes back as 4.
  DWORD cch = 4;  // "Zeta" needs 5 with its zero
  EXPECT_EQ(ERROR_MORE_DATA, RegEnumKeyExW(rules, 0, name, &cch, nullptr, nullptr, nullptr, nullptr));
  cch = 5;
  EXPECT_EQ(ERROR_SUCCESS, RegEnumKeyExW(rules, 0, name, &cch, nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(4u, cch);
  // Three subkeys have the indexes 0 to 2, so 3 is the first one past the end.
  EXPECT_EQ(ERROR_NO_MORE_ITEMS, RegEnumKeyExW(rules, 3, name, &cch, nullptr, nullptr, nullptr, nullptr));

  HKEY acme = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, Open(HKEY_LOCAL_MACHINE, u"SOFTWARE\\acme", KEY_ALL_ACCESS, &acme));
  EXPECT_EQ(ERROR_ACCESS_DENIED, RegDeleteKeyW(acme, u"Rules")) << "a key with subkeys";
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegDeleteKeyW(acme, u"Rules\\Nope"));
  // Deletes by a path relative to acme while rules is open; that handle must then list the two
  // that remain.
  EXPECT_EQ(ERROR_SUCCESS, RegDeleteKeyW(acme, u"Rules\\MID"));
  EXPECT_FALSE(Exists(HKEY_LOCAL_MACHINE, u"Software\\Acme\\Rules\\Mid"));
  EXPECT_EQ((std::vector<std::u16string>{u"Zeta", u"alpha"}), SubkeyNames(rules));

  // Starts as non-null to show that a failed open clears it.
  HKEY missing = reinterpret_cast<HKEY>(1);
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, Open(acme, u"Nope", KEY_READ, &missing));
  EXPECT_EQ(nullptr, missing);
  // Unlike RegDeleteKeyW this takes the subkeys along, but it stops at the named key and leaves
  // its parent.
  EXPECT_EQ(ERROR_SUCCESS, RegDeleteTreeW(HKEY_LOCAL_MACHINE, u"Software\\Acme\\Rules"));
  EXPECT_FALSE(Exists(HKEY_LOCAL_MACHINE, u"Software\\Acme\\Rules"));
  EXPECT_TRUE(Exists(HKEY_LOCAL_MACHINE, u"Software\\Acme"));
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegDeleteTreeW(HKEY_LOCAL_MACHINE, u"Software\\Acme\\Rules"));

  EXPECT_EQ(ERROR_ACCESS_DENIED, RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"")) << "a root stays";
  // The key is gone, but its handle still has to be closed and closes without an error.
  EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(rules));
  EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(acme));
}

TEST_F(RegistryTest, DeleteTreeWithoutSubkeyEmptiesTheKeyAndKeepsIt) {
  HKEY key = Create(HKEY_CURRENT_USER, u"Software\\Acme");
  ASSERT_EQ(ERROR_SUCCESS, SetSz(key, u"Name", u"x"));
  // Two levels deep, so that emptying the key has to go further than its direct children.
  RegCloseKey(Create(key, u"A\\B"));
  RegCloseKey(Create(key, u"C"));
  // With a null subkey the key loses its values and subkeys but stays itself, so the open handle
  // keeps working.
  ASSERT_EQ(ERROR_SUCCESS, RegDeleteTreeW(key, nullptr));
  EXPECT_TRUE(SubkeyNames(key).empty());
  DWORD size = 0;
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegQueryValueExW(key, u"Name", nullptr, nullptr, nullptr, &size));
  EXPECT_EQ(ERROR_SUCCESS, SetSz(key, u"Name", u"still usable"));
  EXPECT_TRUE(Exists(HKEY_CURRENT_USER, u"Software\\Acme"));
  EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(key));
}

TEST_F(RegistryTest, ClassesRootIsMachineSoftwareClasses) {
  HKEY server = Create(HKEY_CLASSES_ROOT, u"CLSID\\{00000000-0000-0000-0000-000000000001}\\InprocServer32");
  // The null name writes the default value, which is read back below with an empty name; the two
  // mean the same.
  ASSERT_EQ(ERROR_SUCCESS, SetSz(server, nullptr, u"/opt/qx/lib.so"));
  RegCloseKey(server);
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS,
            Open(HKEY_LOCAL_MACHINE, u"Software\\Classes\\CLSID\\{00000000-0000-0000-0000-000000000001}\\InprocServer32",
                 KEY_READ, &key));
  char16_t path[64];
  DWORD size = sizeof path;
  ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExW(key, u"", nullptr, nullptr, reinterpret_cast<BYTE*>(path), &size));
  EXPECT_EQ("/opt/qx/lib.so", U8(path));
  RegCloseKey(key);

  // The alias follows the key when it is deleted and made again.
  ASSERT_EQ(ERROR_SUCCESS, RegDeleteTreeW(HKEY_LOCAL_MACHINE, u"Software\\Classes"));
  EXPECT_FALSE(Exists(HKEY_CLASSES_ROOT, u"CLSID"));
  RegCloseKey(Create(HKEY_CLASSES_ROOT, u"CLSID"));
  EXPECT_TRUE(Exists(HKEY_LOCAL_MACHINE, u"Software\\Classes\\CLSID"));
}

TEST_F(RegistryTest, HandleOfADeletedKeyAnswersKeyDeleted) {
  HKEY key = Create(HKEY_LOCAL_MACHINE, u"Software\\Acme\\Rules");
  HKEY child = Create(key, u"Child");
  // Deletes the parent of both while their handles are open, so one handle is to a key and the
  // other to a key below it.
  ASSERT_EQ(ERROR_SUCCESS, RegDeleteTreeW(HKEY_LOCAL_MACHINE, u"Software\\Acme"));
  for (HKEY h : {key, child}) {
    DWORD size = 0;
    EXPECT_EQ(ERROR_KEY_DELETED, RegQueryValueExW(h, u"Name", nullptr, nullptr, nullptr, &size));
    // A write must fail too, rather than store data in a key no path leads to.
    EXPECT_EQ(ERROR_KEY_DELETED, SetSz(h, u"Name", u"x"));
    char16_t name[8];
    DWORD cch = 8;
    EXPECT_EQ(ERROR_KEY_DELETED, RegEnumKeyExW(h, 0, name, &cch, nullptr, nullptr, nullptr, nullptr));
    HKEY sub = nullptr;
    // An empty path means the handle's own key, so a deleted key cannot be opened again through
    // its old handle.
    EXPECT_EQ(ERROR_KEY_DELETED, Open(h, u"", KEY_READ, &sub));
    EXPECT_EQ(ERROR_KEY_DELETED, RegCreateKeyExW(h, u"New", 0, nullptr, 0, KEY_READ, nullptr, &sub, nullptr));
  }
  EXPECT_FALSE(Exists(HKEY_LOCAL_MACHINE, u"Software\\Acme"));
  // Closing works in spite of the deletion, and the fixture's handle count depends on it.
  EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(child));
  EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(key));
}

TEST_F(RegistryTest, BadHandlesAreRefusedWithoutHarm) {
  HKEY closed = Create(HKEY_LOCAL_MACHINE, u"Software\\Acme");
  ASSERT_EQ(ERROR_SUCCESS, RegCloseKey(closed));
  // Opens the same key again after the close, then loses this handle to the reset. Neither old
  // value may work afterwards, not even when the key has been made once more.
  HKEY stale = Create(HKEY_LOCAL_MACHINE, u"Software\\Acme");
  QxTestRegistryReset();
  // A reset drops the open handles, which is why stale is not closed.
  EXPECT_EQ(0u, QxTestRegistryOpenHandles());
  RegCloseKey(Create(HKEY_LOCAL_MACHINE, u"Software\\Acme"));  // something for a confused handle to find

  // The third is a predefined root on Windows too, but one that this registry does not offer.
  const struct {
    const char* row;
    HKEY key;
  } cases[] = {
      {"null", nullptr},
      {"made_up", reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x1234))},
      {"other_predefined", reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000003u))},
      {"closed", closed},
      {"stale_after_reset", stale},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row);
    HKEY sub = reinterpret_cast<HKEY>(1);
    EXPECT_EQ(ERROR_INVALID_HANDLE, Open(c.key, u"", KEY_READ, &sub));
    EXPECT_EQ(nullptr, sub);
    EXPECT_EQ(ERROR_INVALID_HANDLE, RegCreateKeyExW(c.key, u"X", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr));
    DWORD size = 0;
    EXPECT_EQ(ERROR_INVALID_HANDLE, RegQueryValueExW(c.key, u"Name", nullptr, nullptr, nullptr, &size));
    EXPECT_EQ(ERROR_INVALID_HANDLE, SetSz(c.key, u"Name", u"x"));
    EXPECT_EQ(ERROR_INVALID_HANDLE, RegDeleteValueW(c.key, u"Name"));
    // Names a key that exists under the machine root, so a handle mistaken for that root would do
    // damage that the check after the loop finds.
    EXPECT_EQ(ERROR_INVALID_HANDLE, RegDeleteKeyW(c.key, u"Software\\Acme"));
    EXPECT_EQ(ERROR_INVALID_HANDLE, RegDeleteTreeW(c.key, nullptr));
    char16_t name[8];
    DWORD cch = 8;
    EXPECT_EQ(ERROR_INVALID_HANDLE, RegEnumKeyExW(c.key, 0, name, &cch, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(ERROR_INVALID_HANDLE, RegCloseKey(c.key));
  }
  EXPECT_TRUE(Exists(HKEY_LOCAL_MACHINE, u"Software\\Acme"));
  // Closing a root succeeds without effect, so callers may close whatever they were given.
  for (HKEY root : {HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
    EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(root)) << "predefined roots need no close";
  }
}

TEST_F(RegistryTest, OpenHandlesCountsWhatCallersMustClose) {
  EXPECT_EQ(0u, QxTestRegistryOpenHandles());
  HKEY a = Create(HKEY_LOCAL_MACHINE, u"Software\\A");
  HKEY b = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, Open(HKEY_LOCAL_MACHINE, u"Software\\A", KEY_READ, &b));
  HKEY root = nullptr;
  // A null path opens the root again as an ordinary handle, which differs from the predefined
  // value and has to be closed.
  ASSERT_EQ(ERROR_SUCCESS, Open(HKEY_LOCAL_MACHINE, nullptr, KEY_READ, &root)) << "a root opened anew";
  EXPECT_NE(HKEY_LOCAL_MACHINE, root);
  // a and b lead to one key but count separately; with the opened root that makes three.
  EXPECT_EQ(3u, QxTestRegistryOpenHandles());
  HKEY failed = nullptr;
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, Open(HKEY_LOCAL_MACHINE, u"Software\\B", KEY_READ, &failed));
  EXPECT_EQ(3u, QxTestRegistryOpenHandles()) << "a failed open holds nothing";
  for (HKEY h : {a, b, root}) {
    EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(h));
  }
  EXPECT_EQ(0u, QxTestRegistryOpenHandles());
}

TEST_F(RegistryTest, PathAndArgumentErrors) {
  HKEY key = reinterpret_cast<HKEY>(1);
  // A leading and a doubled backslash would both give an empty key name in the path.
  for (const char16_t* bad : {u"\\Software", u"Software\\\\Acme"}) {
    SCOPED_TRACE(U8(bad));
    EXPECT_EQ(ERROR_INVALID_PARAMETER, Open(HKEY_LOCAL_MACHINE, bad, KEY_READ, &key));
    EXPECT_EQ(ERROR_INVALID_PARAMETER,
              RegCreateKeyExW(HKEY_LOCAL_MACHINE, bad, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr));
  }
  // Creating needs a path, whereas opening accepts null for the key itself.
  EXPECT_EQ(ERROR_INVALID_PARAMETER,
            RegCreateKeyExW(HKEY_LOCAL_MACHINE, nullptr, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr));
  EXPECT_EQ(ERROR_INVALID_PARAMETER, Open(HKEY_LOCAL_MACHINE, u"Software", KEY_READ, nullptr));
  EXPECT_EQ(ERROR_INVALID_PARAMETER, RegDeleteKeyW(HKEY_LOCAL_MACHINE, nullptr));
  // The failed creates must leave no part of their paths. A predefined root is listed here, so
  // there is nothing to close.
  EXPECT_TRUE(SubkeyNames(HKEY_LOCAL_MACHINE).empty()) << "nothing was made";
}

TEST_F(RegistryTest, ThreadsShareOneTree) {
  constexpr int kThreads = 4;
  constexpr int kRounds = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // Each thread works on a key of its own, T0 to T3, so the value checks hold while the shared
    // parents and the handle table see concurrent use. t is copied because the loop changes it.
    threads.emplace_back([t] {
      std::u16string path = u"Software\\Acme\\T";
      path += static_cast<char16_t>(u'0' + t);
      for (int i = 0; i < kRounds; ++i) {
        HKEY key = nullptr;
        if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                            nullptr) != ERROR_SUCCESS) {
          ADD_FAILURE() << "create";
          // Leaves this thread's function only; without a handle the rest of its rounds would be
          // pointless.
          return;
        }
        // The value differs from round to round, so reading an old one would be noticed.
        DWORD v = static_cast<DWORD>(i), got = 0, size = sizeof got;
        EXPECT_EQ(ERROR_SUCCESS, RegSetValueExW(key, u"N", 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4));
        EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExW(key, u"N", nullptr, nullptr, reinterpret_cast<BYTE*>(&got), &size));
        EXPECT_EQ(v, got);
        RegCloseKey(key);
        // True for i = 9, 19 and so on up to 199. The following round has to make the key again,
        // and as the last round also deletes, no thread leaves its key behind.
        if (i % 10 == 9) {
          EXPECT_EQ(ERROR_SUCCESS, RegDeleteTreeW(HKEY_LOCAL_MACHINE, path.c_str()));
        }
      }
    });
  }
  for (auto& th : threads) th.join();
  HKEY acme = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, Open(HKEY_LOCAL_MACHINE, u"Software\\Acme", KEY_READ, &acme));
  // Empty because each thread's final round removed its key; the parent was deleted by none of
  // them.
  EXPECT_TRUE(SubkeyNames(acme).empty());
  RegCloseKey(acme);
}

}  // namespace
