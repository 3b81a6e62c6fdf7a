// QxRegistry.cpp - the registry: one in-memory tree of keys and values per process.
//
// The tree has two roots, HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER;
// HKEY_CLASSES_ROOT resolves to HKEY_LOCAL_MACHINE\Software\Classes, made on
// demand. One mutex guards the tree, the handle table and the deny list, so
// any thread may call.
//
// An HKEY is a number handed out once and never reused, looked up in the
// table of live handles: a closed, forgotten or made-up handle answers
// ERROR_INVALID_HANDLE instead of touching freed memory, even after the
// number's object is gone. A handle keeps its key alive; a key deleted under
// an open handle is marked, and the handle then answers ERROR_KEY_DELETED.
#include "QxRegistry.h"

#include <cstring>
#include <new>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "QxAscii.h"
#include "QxHResult.h"
#include "QxPlatformInternal.h"

namespace {

// Callers built for the home platform may name the 32/64-bit view; there is one view here.
constexpr REGSAM kWow64Bits = 0x0300;

struct Value {
  std::u16string name;
  DWORD type = REG_NONE;
  std::vector<BYTE> data;
};

struct Node {
  std::u16string name;    // as created, for enumeration
  Node* parent = nullptr;  // null for a root and for a deleted key
  bool deleted = false;
  std::vector<std::shared_ptr<Node>> children;  // in order of creation
  std::vector<Value> values;
};

struct Handle {
  std::shared_ptr<Node> node;
  REGSAM access = 0;
};

struct Registry {
  std::mutex mutex;
  std::shared_ptr<Node> machine;
  std::shared_ptr<Node> user;
  std::unordered_map<uintptr_t, Handle> handles;
  uintptr_t nextHandle = 0x10000;
  std::vector<std::u16string> denied;  // full paths, ASCII lower case

  Registry() { MakeRoots(); }
  void MakeRoots() {
    machine = std::make_shared<Node>();
    machine->name = u"hklm";
    user = std::make_shared<Node>();
    user->name = u"hkcu";
  }
};

// Never destroyed, so that a handle closed during static destruction still finds it.
Registry& TheRegistry() {
  static Registry* registry = new Registry;
  return *registry;
}

std::u16string Folded(std::u16string_view s) { return QxAsciiLower(s); }

bool SameName(std::u16string_view a, std::u16string_view b) { return QxAsciiEqualNoCase(a, b); }

bool IsPredefined(HKEY h) {
  return h == HKEY_CLASSES_ROOT || h == HKEY_CURRENT_USER || h == HKEY_LOCAL_MACHINE;
}

// Splits a subkey path into its names. Null or empty: no names (the key
// itself). A leading backslash or an empty name inside the path is
// ERROR_INVALID_PARAMETER; one trailing backslash is ignored.
LONG SplitPath(LPCWSTR path, std::vector<std::u16string>& parts) {
  parts.clear();
  if (!path || !*path) return ERROR_SUCCESS;
  if (*path == u'\\') return ERROR_INVALID_PARAMETER;
  std::u16string_view rest(path);
  while (!rest.empty()) {
    size_t cut = rest.find(u'\\');
    std::u16string_view name = rest.substr(0, cut);
    if (name.empty()) return ERROR_INVALID_PARAMETER;
    parts.emplace_back(name);
    if (cut == std::u16string_view::npos) break;
    rest.remove_prefix(cut + 1);
  }
  return ERROR_SUCCESS;
}

Node* FindChild(Node& node, std::u16string_view name) {
  for (auto& child : node.children) {
    if (SameName(child->name, name)) return child.get();
  }
  return nullptr;
}

std::shared_ptr<Node> ChildPtr(Node& node, Node* child) {
  for (auto& c : node.children) {
    if (c.get() == child) return c;
  }
  return nullptr;
}

Node* AddChild(Node& node, const std::u16string& name) {
  auto child = std::make_shared<Node>();
  child->name = name;
  child->parent = &node;
  node.children.push_back(child);
  return child.get();
}

// The key's full path in lower case, from its root ("hklm\software\...").
std::u16string PathOf(const Node* node) {
  std::vector<const Node*> chain;
  for (; node; node = node->parent) chain.push_back(node);
  std::u16string path;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if (!path.empty()) path += u'\\';
    path += Folded((*it)->name);
  }
  return path;
}

std::u16string JoinPath(std::u16string base, const std::vector<std::u16string>& parts, size_t from) {
  for (size_t i = from; i < parts.size(); ++i) {
    base += u'\\';
    base += Folded(parts[i]);
  }
  return base;
}

bool IsBelow(const std::u16string& path, const std::u16string& top) {
  return path.size() >= top.size() && path.compare(0, top.size(), top) == 0 &&
         (path.size() == top.size() || path[top.size()] == u'\\');
}

// The key lies at or below a key whose writing is refused.
bool IsDenied(const Registry& r, const std::u16string& path) {
  for (const auto& top : r.denied) {
    if (IsBelow(path, top)) return true;
  }
  return false;
}

// The key or a key below it is one whose writing is refused (for deletes).
bool TouchesDenied(const Registry& r, const std::u16string& path) {
  for (const auto& top : r.denied) {
    if (IsBelow(path, top) || IsBelow(top, path)) return true;
  }
  return false;
}

Node* ClassesRoot(Registry& r) {
  Node* software = FindChild(*r.machine, u"Software");
  if (!software) software = AddChild(*r.machine, u"Software");
  Node* classes = FindChild(*software, u"Classes");
  if (!classes) classes = AddChild(*software, u"Classes");
  return classes;
}

std::shared_ptr<Node> PredefinedNode(Registry& r, HKEY h) {
  if (h == HKEY_LOCAL_MACHINE) return r.machine;
  if (h == HKEY_CURRENT_USER) return r.user;
  Node* classes = ClassesRoot(r);
  return ChildPtr(*classes->parent, classes);
}

// The key and the access of a handle. The predefined roots grant everything
// except where writing is refused.
LONG Resolve(Registry& r, HKEY h, std::shared_ptr<Node>& node, REGSAM& access) {
  if (IsPredefined(h)) {
    node = PredefinedNode(r, h);
    access = IsDenied(r, PathOf(node.get())) ? KEY_READ : KEY_ALL_ACCESS;
    return ERROR_SUCCESS;
  }
  auto it = r.handles.find(reinterpret_cast<uintptr_t>(h));
  if (it == r.handles.end()) return ERROR_INVALID_HANDLE;
  if (it->second.node->deleted) return ERROR_KEY_DELETED;
  node = it->second.node;
  access = it->second.access;
  return ERROR_SUCCESS;
}

HKEY NewHandle(Registry& r, std::shared_ptr<Node> node, REGSAM access) {
  uintptr_t id;
  do {
    id = r.nextHandle;
    r.nextHandle += 8;
  } while (IsPredefined(reinterpret_cast<HKEY>(id)));
  r.handles.emplace(id, Handle{std::move(node), access});
  return reinterpret_cast<HKEY>(id);
}

// Marks a key and everything below it deleted and lets go of the subtree;
// open handles keep only the marked node they point at.
void MarkDeleted(Node& node) {
  node.deleted = true;
  node.values.clear();
  for (auto& child : node.children) {
    MarkDeleted(*child);
    child->parent = nullptr;
  }
  node.children.clear();
}

void Unlink(Node& node) {
  Node* parent = node.parent;
  auto& siblings = parent->children;
  for (auto it = siblings.begin(); it != siblings.end(); ++it) {
    if (it->get() == &node) {
      std::shared_ptr<Node> keep = *it;  // alive until marked
      siblings.erase(it);
      MarkDeleted(*keep);
      keep->parent = nullptr;
      return;
    }
  }
}

Value* FindValue(Node& node, LPCWSTR name) {
  std::u16string_view wanted = name ? std::u16string_view(name) : std::u16string_view();
  for (auto& v : node.values) {
    if (SameName(v.name, wanted)) return &v;
  }
  return nullptr;
}

// Walks the names from node as far as they exist, node ending at the last
// key reached; answers how many names were found.
size_t WalkExisting(Node*& node, const std::vector<std::u16string>& parts) {
  size_t found = 0;
  for (; found < parts.size(); ++found) {
    Node* child = FindChild(*node, parts[found]);
    if (!child) break;
    node = child;
  }
  return found;
}

// Walks the names from a key; null when one is missing.
Node* Walk(Node* node, const std::vector<std::u16string>& parts) {
  return WalkExisting(node, parts) == parts.size() ? node : nullptr;
}

// The owning pointer of node, a key at or below base, for a new handle.
std::shared_ptr<Node> OwnerOf(const std::shared_ptr<Node>& base, Node* node) {
  return node == base.get() ? base : ChildPtr(*node->parent, node);
}

// Resolve, then ERROR_ACCESS_DENIED unless the handle grants the needed right.
LONG ResolveFor(Registry& r, HKEY h, REGSAM needed, std::shared_ptr<Node>& node) {
  REGSAM access;
  if (LONG rc = Resolve(r, h, node, access); rc != ERROR_SUCCESS) return rc;
  return (access & needed) == 0 ? ERROR_ACCESS_DENIED : ERROR_SUCCESS;
}

}  // namespace

// A registry call answers a lack of memory with its code, having changed
// nothing: no exception leaves the C interface.
template <class F>
LONG Answered(F&& body) {
  return qx_internal::Answer(LONG{ERROR_NOT_ENOUGH_MEMORY}, std::forward<F>(body));
}

LONG RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD, REGSAM samDesired, PHKEY phkResult) {
  return Answered([&]() -> LONG {
    if (!phkResult) return ERROR_INVALID_PARAMETER;
    *phkResult = nullptr;
    std::vector<std::u16string> parts;
    if (LONG rc = SplitPath(lpSubKey, parts); rc != ERROR_SUCCESS) return rc;
    samDesired &= ~kWow64Bits;

    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    std::shared_ptr<Node> base;
    REGSAM baseAccess;
    if (LONG rc = Resolve(r, hKey, base, baseAccess); rc != ERROR_SUCCESS) return rc;
    Node* target = Walk(base.get(), parts);
    if (!target) return ERROR_FILE_NOT_FOUND;
    if ((samDesired & ~KEY_READ) != 0 && IsDenied(r, PathOf(target))) return ERROR_ACCESS_DENIED;
    *phkResult = NewHandle(r, OwnerOf(base, target), samDesired);
    return ERROR_SUCCESS;
  });
}

LONG RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD, LPWSTR, DWORD, REGSAM samDesired, void*, PHKEY phkResult,
                     DWORD* lpdwDisposition) {
  return Answered([&]() -> LONG {
    if (!phkResult) return ERROR_INVALID_PARAMETER;
    *phkResult = nullptr;
    if (!lpSubKey) return ERROR_INVALID_PARAMETER;
    std::vector<std::u16string> parts;
    if (LONG rc = SplitPath(lpSubKey, parts); rc != ERROR_SUCCESS) return rc;
    samDesired &= ~kWow64Bits;

    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    std::shared_ptr<Node> base;
    REGSAM baseAccess;
    if (LONG rc = Resolve(r, hKey, base, baseAccess); rc != ERROR_SUCCESS) return rc;

    Node* node = base.get();
    const size_t found = WalkExisting(node, parts);
    std::u16string targetPath = JoinPath(PathOf(node), parts, found);
    bool creates = found < parts.size();
    if (creates) {
      // Nothing is made unless all of it may be; and the missing keys are
      // made apart, with their handle, before they join the tree, so that a
      // lack of memory leaves the tree as it was.
      if ((baseAccess & KEY_CREATE_SUB_KEY) == 0 || IsDenied(r, targetPath)) return ERROR_ACCESS_DENIED;
      std::shared_ptr<Node> first, last;
      for (size_t i = found; i < parts.size(); ++i) {
        auto key = std::make_shared<Node>();
        key->name = parts[i];
        if (last) {
          last->children.push_back(key);
          key->parent = last.get();
        } else {
          first = key;
        }
        last = std::move(key);
      }
      node->children.reserve(node->children.size() + 1);
      *phkResult = NewHandle(r, last, samDesired);
      first->parent = node;
      node->children.push_back(std::move(first));  // room reserved: cannot fail
    } else if ((samDesired & ~KEY_READ) != 0 && IsDenied(r, targetPath)) {
      return ERROR_ACCESS_DENIED;
    } else {
      *phkResult = NewHandle(r, OwnerOf(base, node), samDesired);
    }
    if (lpdwDisposition) *lpdwDisposition = creates ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    return ERROR_SUCCESS;
  });
}

LONG RegCloseKey(HKEY hKey) {
  return Answered([&]() -> LONG {
    if (IsPredefined(hKey)) return ERROR_SUCCESS;
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    return r.handles.erase(reinterpret_cast<uintptr_t>(hKey)) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
  });
}

LONG RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD* lpReserved, DWORD* lpType, BYTE* lpData,
                      DWORD* lpcbData) {
  return Answered([&]() -> LONG {
    if (lpReserved || (lpData && !lpcbData)) return ERROR_INVALID_PARAMETER;
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    std::shared_ptr<Node> node;
    if (LONG rc = ResolveFor(r, hKey, KEY_QUERY_VALUE, node); rc != ERROR_SUCCESS) return rc;
    const Value* value = FindValue(*node, lpValueName);
    if (!value) return ERROR_FILE_NOT_FOUND;
    if (lpType) *lpType = value->type;
    DWORD size = static_cast<DWORD>(value->data.size());
    if (lpData) {
      if (*lpcbData < size) {
        *lpcbData = size;
        return ERROR_MORE_DATA;
      }
      if (size) std::memcpy(lpData, value->data.data(), size);
    }
    if (lpcbData) *lpcbData = size;
    return ERROR_SUCCESS;
  });
}

LONG RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD, DWORD dwType, const BYTE* lpData, DWORD cbData) {
  return Answered([&]() -> LONG {
    if (!lpData && cbData) return ERROR_INVALID_PARAMETER;
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    std::shared_ptr<Node> node;
    if (LONG rc = ResolveFor(r, hKey, KEY_SET_VALUE, node); rc != ERROR_SUCCESS) return rc;
    // The data and a new value are made before anything changes.
    std::vector<BYTE> data(lpData, lpData + cbData);
    Value* value = FindValue(*node, lpValueName);
    if (!value) {
      node->values.push_back(Value{lpValueName ? std::u16string(lpValueName) : std::u16string(), REG_NONE, {}});
      value = &node->values.back();
    }
    value->type = dwType;
    value->data.swap(data);
    return ERROR_SUCCESS;
  });
}

LONG RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName) {
  return Answered([&]() -> LONG {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    std::shared_ptr<Node> node;
    if (LONG rc = ResolveFor(r, hKey, KEY_SET_VALUE, node); rc != ERROR_SUCCESS) return rc;
    Value* value = FindValue(*node, lpValueName);
    if (!value) return ERROR_FILE_NOT_FOUND;
    node->values.erase(node->values.begin() + (value - node->values.data()));
    return ERROR_SUCCESS;
  });
}

LONG RegDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey) {
  return Answered([&]() -> LONG {
    if (!lpSubKey) return ERROR_INVALID_PARAMETER;
    std::vector<std::u16string> parts;
    if (LONG rc = SplitPath(lpSubKey, parts); rc != ERROR_SUCCESS) return rc;
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    std::shared_ptr<Node> base;
    REGSAM access;
    if (LONG rc = Resolve(r, hKey, base, access); rc != ERROR_SUCCESS) return rc;
    Node* target = Walk(base.get(), parts);
    if (!target) return ERROR_FILE_NOT_FOUND;
    // A root, a predefined key itself, or a key with subkeys stays, as on the home platform.
    if (!target->parent || (IsPredefined(hKey) && parts.empty()) || !target->children.empty()) {
      return ERROR_ACCESS_DENIED;
    }
    if (TouchesDenied(r, PathOf(target))) return ERROR_ACCESS_DENIED;
    Unlink(*target);
    return ERROR_SUCCESS;
  });
}

LONG RegDeleteTreeW(HKEY hKey, LPCWSTR lpSubKey) {
  return Answered([&]() -> LONG {
    std::vector<std::u16string> parts;
    if (LONG rc = SplitPath(lpSubKey, parts); rc != ERROR_SUCCESS) return rc;
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    std::shared_ptr<Node> base;
    REGSAM access;
    if (LONG rc = Resolve(r, hKey, base, access); rc != ERROR_SUCCESS) return rc;
    Node* target = Walk(base.get(), parts);
    if (!target) return ERROR_FILE_NOT_FOUND;
    if (TouchesDenied(r, PathOf(target))) return ERROR_ACCESS_DENIED;
    if (parts.empty()) {
      // Empties the handle's own key, values included, and keeps it.
      if ((access & KEY_SET_VALUE) == 0) return ERROR_ACCESS_DENIED;
      while (!target->children.empty()) Unlink(*target->children.back());
      target->values.clear();
      return ERROR_SUCCESS;
    }
    Unlink(*target);
    return ERROR_SUCCESS;
  });
}

LONG RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, DWORD* lpcchName, DWORD* lpReserved, LPWSTR lpClass,
                   DWORD* lpcchClass, void* lpftLastWriteTime) {
  return Answered([&]() -> LONG {
    if (!lpName || !lpcchName || lpReserved || (lpClass && !lpcchClass)) return ERROR_INVALID_PARAMETER;
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    std::shared_ptr<Node> node;
    if (LONG rc = ResolveFor(r, hKey, KEY_ENUMERATE_SUB_KEYS, node); rc != ERROR_SUCCESS) return rc;
    if (dwIndex >= node->children.size()) return ERROR_NO_MORE_ITEMS;
    const std::u16string& name = node->children[dwIndex]->name;
    if (*lpcchName <= name.size() || (lpClass && *lpcchClass == 0)) return ERROR_MORE_DATA;
    std::memcpy(lpName, name.c_str(), (name.size() + 1) * sizeof(char16_t));
    *lpcchName = static_cast<DWORD>(name.size());
    if (lpClass) {
      *lpClass = 0;  // keys carry no class
      *lpcchClass = 0;
    }
    if (lpftLastWriteTime) std::memset(lpftLastWriteTime, 0, 8);  // a FILETIME; no times are kept
    return ERROR_SUCCESS;
  });
}

void QxTestRegistryReset() {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> lock(r.mutex);
  // Handles still held elsewhere become unknown; their keys go with the tree.
  r.handles.clear();
  MarkDeleted(*r.machine);
  MarkDeleted(*r.user);
  r.MakeRoots();
  r.denied.clear();
}

void QxTestRegistryDenyWrite(HKEY root, LPCWSTR path, bool deny) {
  std::vector<std::u16string> parts;
  if (SplitPath(path, parts) != ERROR_SUCCESS) return;
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> lock(r.mutex);
  std::u16string base;
  if (root == HKEY_CLASSES_ROOT) {
    base = u"hklm\\software\\classes";  // without making the key
  } else {
    std::shared_ptr<Node> node;
    REGSAM access;
    if (Resolve(r, root, node, access) != ERROR_SUCCESS) return;
    base = PathOf(node.get());
  }
  std::u16string full = JoinPath(base, parts, 0);
  std::erase(r.denied, full);
  if (deny) r.denied.push_back(full);
}

unsigned QxTestRegistryOpenHandles() {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> lock(r.mutex);
  return static_cast<unsigned>(r.handles.size());
}
