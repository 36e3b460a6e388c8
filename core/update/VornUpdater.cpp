/*
 * Upgrades the client through a chain of zip packs, each leading from one version to the next.
 * setVersion comes first, since it fixes the upgrade folder and the starting version; beginUpdate
 * reads the server list, builds the chain and tells a script what is needed; beginDownload then
 * works through the packs. Download callbacks write to m_status under their attempt number, and
 * updateUINew polls it and passes state changes to the chain handler. After each unpacked pack a
 * queued task saves the version and starts the next. m_oldVersion doubles as the chain key of the
 * current pack.
 */
#include "core/update/VornUpdater.h"

#include <lua.hpp>
#include <tinyxml2.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <set>

#include "core/script/ScriptBridge.h"
#include "core/update/AtomicFileSave.h"
#include "core/update/CurlDown.h"
#include "core/update/PackUnpack.h"
#include "core/update/UpdateFolders.h"
#include "core/update/UpdateNames.h"
#include "core/update/UpdateXml.h"
#include "core/work/MainThreadQueue.h"
#include "core/work/Task1.h"
#include "engine/base/CCLog.h"
#include "engine/director/CCDirector.h"
#include "engine/director/CCScheduler.h"
#include "engine/platform/CCFileUtils.h"
#include "engine/script/LuaStack.h"

using tinyxml2::XMLDocument;
using tinyxml2::XMLElement;

const char* const VornUpdater::kClientVersionFile = "version_client.xml";
const char* const VornUpdater::kDefaultOldVersion = "1.1.0.1";

namespace {

const char* const kStartDown = "startDown";
const char* const kProgress = "progress";
const char* const kSuccess = "success";
const char* const kNetError = "netError";
const char* const kZipMd5Error = "zipMd5Error";
const char* const kError = "error";
const char* const kAllSuccess = "allSuccess";

// A decimal number at text, clamped to int; *end is where it stopped.
int readNumber(const char* text, const char** end) {
    char* stop = nullptr;
    errno = 0;
    long long v = std::strtoll(text, &stop, 10);
    *end = stop;
    // strtoll saturates at the long long limits, so a number too long even for that type still
    // ends up clamped here.
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return static_cast<int>(v);
}

// "%d.%d.%d.%d": parts that are missing or do not read count 0.
void versionParts(const std::string& version, int parts[4]) {
    for (int i = 0; i < 4; ++i) parts[i] = 0;
    const char* p = version.c_str();
    for (int i = 0; i < 4; ++i) {
        const char* end = p;
        int v = readNumber(p, &end);
        // Reading stops at the first part that is not a number, and the rest stay 0: "1.2" gives
        // 1, 2, 0, 0 and "1.x.3" gives 1, 0, 0, 0.
        if (end == p) return;
        parts[i] = v;
        if (*end != '.') return;
        p = end + 1;
    }
}

// The number after the last "."; false when the text has none.
bool lastPart(const std::string& version, int* value) {
    size_t dot = version.rfind('.');
    if (dot == std::string::npos) return false;
    const char* end = nullptr;
    *value = readNumber(version.c_str() + dot + 1, &end);
    return true;
}

// A pack size: decimal digits only, below 2^63.
bool packSize(const std::string& text, int64_t* out) {
    if (text.empty()) return false;
    int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        int digit = c - '0';
        // Tested before multiplying, so value never overflows: at 922337203685477580 a further 7
        // still fits and gives 2^63 - 1, while an 8 is refused.
        if (value > (INT64_MAX - digit) / 10) return false;
        value = value * 10 + digit;
    }
    *out = value;
    return true;
}

std::string attributeOr(const XMLElement* e, const char* name, const char* fallback) {
    const char* value = e->Attribute(name);
    return value ? value : fallback;
}

}  // namespace

VornUpdater::VornUpdater() : m_oldVersion(kDefaultOldVersion), m_download(this) {}

// The download is stopped and waited for first, because its callbacks use this object's status and
// would otherwise outlive it.
VornUpdater::~VornUpdater() {
    m_download.stopAndWait();
    scheduleReport(false);
    dropHandlers();
    delete m_clientDoc;
}

int VornUpdater::compareVersions(const std::string& a, const std::string& b) {
    int pa[4], pb[4];
    versionParts(a, pa);
    versionParts(b, pb);
    for (int i = 0; i < 4; ++i)
        if (pa[i] != pb[i]) return pa[i] < pb[i] ? -1 : 1;
    return 0;
}

int VornUpdater::needUpdateBundle(const std::string& appVersion, const std::string& newVersion) {
    int appLast = 0, newLast = 0;
    if (!lastPart(appVersion, &appLast) || !lastPart(newVersion, &newLast)) return 0;
    if (appLast < newLast) return 1;
    int a[4], n[4];
    versionParts(appVersion, a);
    versionParts(newVersion, n);
    for (int i = 0; i < 2; ++i) {
        if (n[i] < a[i]) return 2;
        if (a[i] < n[i]) return 0;
    }
    if (n[2] >= a[2] && n[3] >= a[3]) return appLast != newLast ? 1 : 0;
    return 2;
}

// Starts from the higher of the saved and the given version, so a freshly installed package
// overrides an older saved state. Without a readable version file, a new one is written with the
// given version. A null version counts as "".
std::string VornUpdater::setVersion(const char* version) {
    std::string given = version ? version : "";
    m_upgradePath = UpdateFolders::useVersionFolder();
    m_clientVersionPath = m_upgradePath + kClientVersionFile;
    delete m_clientDoc;
    m_clientDoc = UpdateXml::load(m_clientVersionPath);
    if (m_clientDoc) {
        m_oldVersion = UpdateXml::attribute(m_clientDoc->FirstChildElement(), "version");
        if (compareVersions(m_oldVersion, given) < 0) m_oldVersion = given;
    } else {
        m_oldVersion = given;
        m_clientDoc = new XMLDocument();
        m_clientDoc->InsertEndChild(m_clientDoc->NewDeclaration());
        XMLElement* root = m_clientDoc->NewElement("root");
        root->SetAttribute("version", m_oldVersion.c_str());
        m_clientDoc->InsertEndChild(root);
        saveClientVersion(m_oldVersion, true);
    }
    // Stays at the version the caller gave, while m_oldVersion moves on with each pack.
    m_appVersion = given;
    return m_upgradePath;
}

bool VornUpdater::saveClientVersion(const std::string& version, bool sync) {
    XMLElement* root = m_clientDoc ? m_clientDoc->FirstChildElement() : nullptr;
    // finishUpgrade deletes the document, so saving fails from then on until setVersion loads or
    // creates it again.
    if (!root) return false;
    root->SetAttribute("version", version.c_str());
    if (AtomicFileSave::saveXml(*m_clientDoc, m_clientVersionPath, sync)) return true;
    engine::log("[c++][VornUpdater] cannot save %s", m_clientVersionPath.c_str());
    return false;
}

// Returns true when the client is up to date or at least one pack applies. A chain that breaks off
// before the newest version still counts, and the update then ends at the version it reaches.
bool VornUpdater::parseServerXML(const std::string& path) {
    std::unique_ptr<XMLDocument> doc(
        UpdateXml::load(engine::CCFileUtils::sharedFileUtils()->fullPathForFilename(path)));
    if (!doc) {
        engine::log("c++ error 版本文件找不到.....");
        return false;
    }
    XMLElement* root = doc->FirstChildElement();
    std::string url = UpdateXml::attribute(root, "url");
    if (url.empty()) return false;
    if (!UpdateNames::isHttpUrl(url)) {
        engine::log("[c++][VornUpdater] version list: the base URL is not http or https; ignored");
        return false;
    }
    m_baseUrl = url;
    m_backupUrls.clear();
    std::string backups = UpdateXml::attribute(root, "bak_url");
    size_t start = 0;
    // Splits at "*". When no star is left, star becomes the text's size and start passes it, which
    // ends the loop; empty pieces are skipped silently.
    while (!backups.empty() && start <= backups.size()) {
        size_t star = backups.find('*', start);
        if (star == std::string::npos) star = backups.size();
        std::string base = backups.substr(start, star - start);
        if (UpdateNames::isHttpUrl(base))
            m_backupUrls.push_back(base);
        else if (!base.empty())
            engine::log("[c++][VornUpdater] version list: a backup URL is not http or https; ignored");
        start = star + 1;
    }
    std::string newest = UpdateXml::attribute(root, "version");
    if (newest.empty()) return false;
    m_newVersion = newest;
    m_chain.clear();
    m_chainSize = 0;
    m_packCount = 0;
    m_packsStarted = 0;
    m_packsApplied = 0;
    // The plan was cleared just above, so an up-to-date client is left with an empty chain and
    // beginDownload refuses to run.
    if (m_newVersion == m_oldVersion) return true;

    std::map<std::string, VornFileInfo> packs;
    for (XMLElement* e = root->FirstChildElement(); e; e = e->NextSiblingElement()) {
        VornFileInfo info;
        info.version = UpdateXml::attribute(e, "version");
        info.file = UpdateXml::attribute(e, "file");
        if (info.file.empty()) continue;
        // An entry without "next" leads to its own version. The walk below then meets the same key
        // again and stops, so such a pack ends the chain.
        info.next = attributeOr(e, "next", info.version.c_str());
        info.size = attributeOr(e, "size", "0");
        info.isForce = attributeOr(e, "isForce", "0");
        info.md5 = attributeOr(e, "md5", "0");
        packs.emplace(info.version, info);  // the first entry of a version stays
    }
    std::string current = m_oldVersion;
    for (;;) {
        auto it = packs.find(current);
        if (it == packs.end() || m_chain.count(current)) break;  // broken off, or a loop
        m_chain[current] = it->second;
        if (it->second.next == m_newVersion) break;
        current = it->second.next;
    }
    // Sizes that are not sizes, or that add up past what the plan can
    // carry, make the list malformed.
    m_chainSize = 0;
    for (const auto& entry : m_chain) {
        int64_t size = 0;
        if (!packSize(entry.second.size, &size) || size > INT64_MAX - m_chainSize) {
            engine::log("[c++][VornUpdater] version list: the size \"%s\" of pack %s is not a size, or the sizes "
                        "overflow; the list is malformed",
                        entry.second.size.c_str(), entry.second.file.c_str());
            m_chain.clear();
            m_chainSize = 0;
            return false;
        }
        m_chainSize += size;
    }
    m_packCount = static_cast<int>(m_chain.size());
    return !m_chain.empty();
}

bool VornUpdater::beginUpdate(const char* path, int handler) {
    if (!path || !*path || handler <= 0) {
        // The handler was handed over with the call, so it is released on refusal too.
        removeScriptHandler(handler);
        return false;
    }
    replaceScriptHandler(m_planHandler, handler);
    // Cleared here as well, because parseServerXML can fail before its own reset and would leave
    // an earlier chain for beginDownload to run.
    m_chain.clear();
    m_packCount = 0;
    bool parsed = parseServerXML(path);
    int bundle = needUpdateBundle();
    int code = 0;
    bool needed = false;
    double total = 0;
    int forced = 0;
    // A package verdict outranks the packs: needed stays false and total 0 even when a chain was
    // built.
    if (bundle == 1 || bundle == 2) {
        code = bundle == 1 ? kNeedNewPackage : kServerOlder;
    } else if (parsed && m_oldVersion != m_newVersion) {
        needed = true;
        // One forced pack makes the whole update forced.
        for (const auto& entry : m_chain)
            if (entry.second.isForce == "1") forced = 1;
        total = static_cast<double>(m_chainSize);
    }
    LuaStackGuard guard;
    if (guard && m_planHandler > 0) {
        engine::LuaStack* stack = guard.stack();
        stack->pushInt(code);
        stack->pushInt(0);
        stack->pushInt(0);
        stack->pushBoolean(needed);
        lua_pushnumber(stack->getLuaState(), total);
        stack->pushInt(forced);
        // The count must match the six values pushed above, whose order is the handler's parameter
        // order. An unreadable list also gets here, with needed false, and beginUpdate still
        // returns true.
        stack->executeFunctionByHandler(m_planHandler, 6);
    }
    return true;
}

void VornUpdater::beginDownload(int handler) {
    if (m_chain.empty()) {
        removeScriptHandler(handler);
        return;
    }
    replaceScriptHandler(m_chainHandler, handler);
    // A second call restarts the current pack: count it once.
    m_packsStarted = m_packsApplied;
    scheduleReport(true);
    // The continuation after each pack comes back through this queue.
    work::MainThreadQueue::getInstance()->Start();
    downServerZip();
}

void VornUpdater::downServerZip() {
    auto it = m_chain.find(m_oldVersion);
    if (it == m_chain.end()) return;
    m_curUrl = m_baseUrl + "/" + it->second.file;
    m_curFile = it->second.file;
    m_curMd5 = it->second.md5;
    // Each pack begins at the main base with a fresh retry count, whatever server the previous one
    // ended on.
    m_backupIndex = 0;
    m_retryCount = 0;
    // Set before the attempt starts; set afterwards, it could overwrite the first state the
    // download reports.
    m_status.setState(kStartDown);
    startAttempt();
}

void VornUpdater::startAttempt() {
    ++m_packsStarted;
    // The callback makes the new attempt current, so reports of the one before are dropped. Number
    // 0 means that no attempt started; the error is then set directly, since update would drop
    // reports.
    m_download.start(m_curUrl, m_upgradePath, m_curMd5, [this](unsigned attempt) {
        m_status.setAttempt(attempt);
        if (attempt == 0) m_status.setState(kError);
    });
}

void VornUpdater::onPackProgress(unsigned attempt, double percent, const std::string& path, double done,
                                 double total) {
    // The state stays the same from one progress report to the next, so updateUINew sends a single
    // event for the run; path and sizes change without one.
    m_status.update(attempt, [&](PackStatus::Report& r) {
        engine::log("donw progress:%.2f%%", percent);
        r.filePath = path;
        r.done = done;
        r.total = total;
        r.state = kProgress;
    });
}

void VornUpdater::onPackError(unsigned attempt, int code, const std::string& text) {
    m_status.update(attempt, [&](PackStatus::Report& r) {
        engine::log("updateError error");
        // Clears a detail left from an earlier error, so text accompanies only a digest mismatch.
        r.detail.clear();
        if (code == CurlDown::zipMd5Error) {
            r.state = kZipMd5Error;
            r.detail = text;
        } else {
            r.state = code == CurlDown::netError ? kNetError : kError;
        }
        engine::log("2");
    });
}

void VornUpdater::onPackSuccess(unsigned attempt, const std::string& path, const std::string& folder) {
    // Checks the attempt before touching the pack. Unpacking then runs outside the lock, so
    // readers are not held up, and the second update checks again because a retry may have
    // replaced the attempt meanwhile.
    if (!m_status.update(attempt, [&](PackStatus::Report& r) { r.filePath = path; })) return;
    bool unpacked = PackUnpack::unpackOrEmpty(path, folder);
    m_status.update(attempt, [&](PackStatus::Report& r) {
        if (!unpacked) {
            engine::log("zip uncompress is error >>>>> ");
            // Reported like a digest mismatch, as both call for downloading the pack again.
            r.state = kZipMd5Error;
            return;
        }
        r.state = kSuccess;
        // Posted under the status lock, so no newer attempt slips in between.
        if (!work::MainThreadQueue::getInstance()->PostTask(work::Bind(&VornUpdater::continueAfterPack, this, attempt))) {
            engine::log("[c++][VornUpdater] the main-thread queue refused the continuation");
            r.state = kError;
        }
    });
}

void VornUpdater::continueAfterPack(unsigned attempt) {
    // The empty change serves purely as a test: a task queued before a retry or finishUpgrade
    // finds its attempt replaced and does nothing.
    if (!m_status.update(attempt, [](PackStatus::Report&) {})) return;
    saveVersionNumber();
    continueDownLoad();
}

// Here m_oldVersion still names the version the applied pack starts from; continueDownLoad moves
// it on afterwards.
void VornUpdater::saveVersionNumber() { saveClientVersion(m_oldVersion, false); }

// Moves to the next pack or closes the chain. With packs 1 to 2 and 2 to 3, the first call counts
// one applied pack and starts the one keyed 2; the second finds no pack keyed 3, saves 3 as the
// version reached and sets the final state.
void VornUpdater::continueDownLoad() {
    ++m_packsApplied;
    auto it = m_chain.find(m_oldVersion);
    // Bounded by the chain's length, so "next" attributes that loop back
    // into the chain end it.
    if (it != m_chain.end() && m_chain.count(it->second.next) && m_packsApplied < m_packCount) {
        m_oldVersion = it->second.next;
        downServerZip();
        return;
    }
    if (m_packsStarted < m_packCount) return;
    // The version actually reached: where the last applied pack leads (the
    // newest, unless the chain broke off before it).
    std::string reached = it != m_chain.end() ? it->second.next : m_oldVersion;
    saveClientVersion(reached, true);
    m_oldVersion = reached;
    m_status.setState(kAllSuccess);
}

void VornUpdater::scheduleReport(bool on) {
    // The flag keeps a repeated beginDownload from registering the selector twice.
    if (on == m_reportScheduled) return;
    engine::CCScheduler* scheduler = engine::CCDirector::sharedDirector()->getScheduler();
    if (on)
        scheduler->scheduleSelector(VORN_SCHEDULE(VornUpdater::updateUINew), this, 0, false);
    else
        scheduler->unscheduleSelector(VORN_SCHEDULE(VornUpdater::updateUINew), this);
    m_reportScheduled = on;
}

void VornUpdater::updateUINew(float) {
    std::string state, text;
    // Attempt 0 reads whatever attempt is current and takes state and detail under one lock. Only
    // the latest state is seen, so one that comes and goes between two calls is not reported.
    m_status.update(0, [&](PackStatus::Report& r) {
        state = r.state;
        if (state == m_lastReported) return;
        if (state == kStartDown) {
            text = m_curFile;
        } else {
            text = r.detail;
            r.detail.clear();
        }
    });
    if (state == m_lastReported) return;
    // Recorded before the handler runs, because it may call againUpgradeFun, which sets this field
    // itself; a later assignment would undo that and report the start twice.
    m_lastReported = state;
    if (state == kAllSuccess) {
        // Before the call: the handler may already start the next update.
        m_backupUrls.clear();
        scheduleReport(false);
    }
    sendChainEvent(state, text);
}

void VornUpdater::sendChainEvent(const std::string& state, const std::string& text) {
    if (m_chainHandler <= 0) return;
    LuaStackGuard guard;
    if (!guard) return;
    engine::LuaStack* stack = guard.stack();
    stack->pushString(state.c_str());
    stack->pushInt(0);
    stack->pushInt(m_packCount);
    stack->pushInt(m_packsStarted);
    stack->pushString(text.c_str());
    stack->executeFunctionByHandler(m_chainHandler, 5);
}

void VornUpdater::againUpgradeFun() {
    if (m_curFile.empty()) return;  // no pack was started yet
    m_status.setState(kStartDown);
    // The event is sent directly on the next line, so the poll must not repeat it.
    m_lastReported = kStartDown;
    sendChainEvent(kStartDown, m_curFile);
    // startAttempt counts up again, so a retry of pack 2 goes from 2 to 1 and back to 2.
    --m_packsStarted;
    // With one backup, retry 1 stays on the main base, retries 2 and 3 use the backup, and 4 and 5
    // the main base again. Without backups the URL stays as it is.
    if (++m_retryCount > 1) {
        // Every second retry moves to the next server: the backups in turn,
        // then the main base again.
        m_retryCount = 0;
        if (!m_backupUrls.empty()) {
            std::string base;
            if (m_backupIndex < m_backupUrls.size()) {
                base = m_backupUrls[m_backupIndex++];
            } else {
                base = m_baseUrl;
                m_backupIndex = 0;
            }
            m_curUrl = base + "/" + m_curFile;
        }
    }
    startAttempt();
}

void VornUpdater::dropHandlers() {
    removeScriptHandler(m_planHandler);
    removeScriptHandler(m_chainHandler);
    // With the ids at 0, both places that call the scripts skip the call.
    m_planHandler = 0;
    m_chainHandler = 0;
}

void VornUpdater::finishUpgrade() {
    dropHandlers();
    delete m_clientDoc;
    m_clientDoc = nullptr;
    // The scripts gave up: nothing may write into the upgrade folder any
    // more, and no continuation of the running pack may start the next one.
    m_download.stop();
    // A continuation already queued now fails its attempt check, so it neither saves a version nor
    // starts a pack.
    m_status.setAttempt(0);
    scheduleReport(false);
}

void VornUpdater::onEngineExit() {
    // Reports are cut off and handlers dropped before waiting, so whatever the ending download
    // still reports reaches no script.
    finishUpgrade();
    m_download.stopAndWait();
}

void VornUpdater::unInit() { m_download.stopAndWait(); }
