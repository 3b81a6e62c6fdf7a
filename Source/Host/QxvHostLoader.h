// QxvHostLoader.h - how the stand-in host loads the component: the shared library registers itself, and
// the rules object is then created through the registry and set up against the in-memory server.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "QxPlatform.h"

class QxMemServer;
struct QxMemDataUnit;
struct IQxvDSRulesOMInit;
struct IQxvStatutoryDescendantInfo;

struct QxvHostClass {
  std::string progId;
  std::string clsid;
  std::string threadingModel;
  std::string server;
};

class QxvHostLoader {
 public:
  explicit QxvHostLoader(std::string libraryPath) : m_path(std::move(libraryPath)) {}
  ~QxvHostLoader();
  QxvHostLoader(const QxvHostLoader&) = delete;
  QxvHostLoader& operator=(const QxvHostLoader&) = delete;

  // Loads the library and runs its DllRegisterServer; false with a message on failure.
  bool Register(std::string* error);
  // The classes registered with this library as their server, read back from the registry.
  std::vector<QxvHostClass> RegisteredClasses() const;
  // The CLSID a ProgID names in the registry.
  bool ClsidFromProgId(const char16_t* progId, CLSID* clsid) const;
  // Register, then the CLSID of a class the component registers; false after saying why on stderr.
  bool RegisterClass(const char16_t* progId, CLSID* clsid);
  // Register, then the rules object's CLSID; false after saying why on stderr (exit kQxvHostNoComponent).
  bool RegisterRulesObject(CLSID* clsid);

 private:
  std::string m_path;
  void* m_library = nullptr;
};

// The rules object's InitMembers for one data unit: the unit's objects and the server's error handler.
HRESULT QxvHostInitMembers(IQxvDSRulesOMInit* rules, const char16_t* user, LONG scenario, LONG year, LONG period,
                           LONG entity, LONG parent, LONG value, const QxMemDataUnit& unit, const QxMemServer& server);

// The statutory descendant information of one consolidation node, as the server makes it before it
// consolidates the parent: created through the component's registered class (registered already),
// initialised against the server and built for (scenario, year, period, parent). Each call goes to
// `report` with its outcome, and the first failure ends it: S_OK with *info holding the object, else
// the failing call's HRESULT.
HRESULT QxvHostBuildStatutoryInfo(const QxvHostLoader& loader, const QxMemServer& server, LONG scenario, LONG year,
                                  LONG period, LONG parent,
                                  const std::function<void(const std::string& call, HRESULT hr)>& report,
                                  QxComPtr<IQxvStatutoryDescendantInfo>* info);

// The member lists of the server's member-list service from the member-list script at `path`, run
// through a new rules object of `clsid` as the server runs it. False after saying why on stderr (with
// the error handler's messages from *reportsSeen on), as a refusal of `command`.
bool QxvHostLoadMemberLists(QxMemServer& server, const CLSID& clsid, const std::string& path,
                            const std::string& command, size_t* reportsSeen);
