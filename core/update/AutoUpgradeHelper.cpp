/*
 * Compares a server's list of files and md5 texts with the client's own XML list, downloads what
 * differs and records the result. init loads the packaged list and merges the saved one over it.
 * checkUpgrade fetches the version file, and its callback fills the pending map; startUpgrade then
 * hands those entries to the download queue. A file's entry moves from pending to downloading, and
 * from there to the local or the failed map. The list document is shared by these steps, and the
 * map entries hold raw pointers into it. init has to run before the first check, because it sets
 * the folder and the downloader.
 */
#include "core/update/AutoUpgradeHelper.h"

#include <tinyxml2.h>

#include "core/script/ScriptBridge.h"
#include "core/update/AtomicFileSave.h"
#include "core/update/CurlHandle.h"
#include "core/update/FileDownloadUtil.h"
#include "core/update/UpdateNames.h"
#include "core/update/UpdateXml.h"
#include "core/update/ZipUnpacker.h"
#include "core/util/FuncHelperUtil.h"
#include "engine/base/CCLog.h"
#include "engine/platform/CCFileUtils.h"
#include "engine/script/LuaStack.h"

using tinyxml2::XMLDocument;
using tinyxml2::XMLElement;

// The trailing slash is part of the value: file paths are built by plain concatenation, as in
// m_upgradePath + info.path.
const char* const AutoUpgradeHelper::kUpgradeFolder = "upgrade/";
const char* const AutoUpgradeHelper::kVersionFileFolder = "downtemp/";
const char* const AutoUpgradeHelper::kPackagedList = "local_upgrade_list.xml";
const char* const AutoUpgradeHelper::kSavedList = "localUpgrade";

namespace {

// Root of a list document started here when the client has no list at all
// (the name is not checked by any reader).
const char* const kNewListRoot = "root";
// Readers walk all child elements whatever their name, so this name matters only for entries
// written here.
const char* const kUpgradeElement = "upgrade";

}  // namespace

// Deleting the document also frees m_root and the elements the maps point to; none of those may be
// deleted separately.
AutoUpgradeHelper::~AutoUpgradeHelper() {
    removeScriptHandler(m_checkHandler);
    removeScriptHandler(m_downloadHandler);
    delete m_doc;
}

void AutoUpgradeHelper::init() {
    engine::CCFileUtils* fu = engine::CCFileUtils::sharedFileUtils();
    m_upgradePath = fu->getWritablePath() + kUpgradeFolder;
    // The saved list and every downloaded file live here; without it every
    // save would fail silently.
    if (!ZipUnpacker::createFolders(m_upgradePath))
        engine::log("[c++][AutoUpgradeHelper] cannot create the upgrade folder %s", m_upgradePath.c_str());
    // Needs m_upgradePath, from which the path of the saved list is built.
    loadLists();
    m_downloader = FileDownloadUtil::getInstance();
}

void AutoUpgradeHelper::loadLists() {
    dropDocument();
    // The packaged list goes first, as the base; the saved list is then laid over it. In the other
    // order the packaged md5 values would not be replaced by those of files downloaded since.
    initLocalUpgradeList();
    initLocalUpgradeCopyList();
    if (!m_doc) {
        // Neither list exists: start an empty one, so that arrived files are
        // recorded and survive a restart.
        m_doc = new XMLDocument();
        m_root = m_doc->NewElement(kNewListRoot);
        m_root->SetAttribute("version", m_localVersion);
        m_doc->InsertEndChild(m_root);
    }
}

void AutoUpgradeHelper::addLocalEntries(XMLElement* root) {
    for (XMLElement* e = root->FirstChildElement(); e; e = e->NextSiblingElement()) {
        FileInfo info;
        info.element = e;
        info.path = UpdateXml::attribute(e, "path");
        info.md5 = UpdateXml::attribute(e, "md5");
        m_localFiles.emplace(info.path, info);  // the first entry of a path stays
    }
}

// On return m_doc is either the packaged document, now owned by this object, or still null. The
// null case tells initLocalUpgradeCopyList to adopt the saved document whole.
void AutoUpgradeHelper::initLocalUpgradeList() {
    m_localFiles.clear();
    engine::CCFileUtils* fu = engine::CCFileUtils::sharedFileUtils();
    std::string full = fu->fullPathForFilename(kPackagedList);
    if (!fu->isFileExist(full)) return;
    XMLDocument* doc = UpdateXml::load(full);
    if (!doc) {
        engine::log("[c++][AutoUpgradeHelper] packaged list %s has no root element; ignored", full.c_str());
        return;
    }
    m_doc = doc;
    m_root = doc->FirstChildElement();
    m_localVersion = m_root->IntAttribute("version", 0);
    addLocalEntries(m_root);
}

void AutoUpgradeHelper::initLocalUpgradeCopyList() {
    m_savedListPath = m_upgradePath + kSavedList;
    engine::CCFileUtils* fu = engine::CCFileUtils::sharedFileUtils();
    if (!fu->isFileExist(m_savedListPath)) return;
    XMLDocument* saved = UpdateXml::load(m_savedListPath);
    if (!saved) {
        // Torn or foreign content: the packaged list alone is the truth.
        engine::log("[c++][AutoUpgradeHelper] saved list %s does not parse; ignored", m_savedListPath.c_str());
        return;
    }
    XMLElement* savedRoot = saved->FirstChildElement();
    // Without a packaged list the saved document itself becomes m_doc, so it must not be deleted
    // in this branch.
    if (!m_doc) {
        m_doc = saved;
        m_root = savedRoot;
        m_localVersion = m_root->IntAttribute("version", 0);
        addLocalEntries(m_root);
    } else {
        m_localVersion = savedRoot->IntAttribute("version", 0);
        // The merged document is what gets saved: it carries the saved
        // version, or the next start would fall back to the packaged one.
        m_root->SetAttribute("version", m_localVersion);
        // Saved entries replace or extend packaged ones. With a=1, b=2 packaged and b=3, c=4
        // saved, the merged list is a=1, b=3, c=4.
        for (XMLElement* e = savedRoot->FirstChildElement(); e; e = e->NextSiblingElement())
            updateFileInfo(UpdateXml::attribute(e, "path"), UpdateXml::attribute(e, "md5"));
        // Can go now: updateFileInfo copied the texts into m_doc and the map, and nothing points
        // into this document.
        delete saved;
    }
    saveList(false);
}

// Changes the map and the document together but does not save; the caller does that after its
// loop. A known path is changed in its existing element, so the document gets no second entry for
// it.
void AutoUpgradeHelper::updateFileInfo(const std::string& path, const std::string& md5) {
    if (path.empty()) return;
    auto it = m_localFiles.find(path);
    if (it == m_localFiles.end()) {
        FileInfo info;
        info.path = path;
        info.md5 = md5;
        if (m_root) {
            info.element = m_doc->NewElement(kUpgradeElement);
            info.element->SetAttribute("path", path.c_str());
            info.element->SetAttribute("md5", md5.c_str());
            m_root->InsertEndChild(info.element);
        }
        m_localFiles.emplace(path, info);
        return;
    }
    it->second.md5 = md5;
    if (it->second.element) {
        it->second.element->SetAttribute("path", path.c_str());
        it->second.element->SetAttribute("md5", md5.c_str());
    }
}

// Returns true only when the list was written. A null document, as after finishUpgrade, gives
// false without a log line. sync asks for the write to be flushed to disk.
bool AutoUpgradeHelper::saveList(bool sync) {
    if (!m_doc || m_savedListPath.empty()) return false;
    if (AtomicFileSave::saveXml(*m_doc, m_savedListPath, sync)) return true;
    engine::log("[c++][AutoUpgradeHelper] cannot save %s", m_savedListPath.c_str());
    return false;
}

void AutoUpgradeHelper::dropDocument() {
    // Entries point into the document: forget those pointers with it.
    for (FileMap* map : {&m_localFiles, &m_pendingFiles, &m_downloadingFiles, &m_failedFiles})
        for (auto& entry : *map) entry.second.element = nullptr;
    delete m_doc;
    m_doc = nullptr;
    m_root = nullptr;
}

bool AutoUpgradeHelper::isSafeRelativePath(const std::string& path) {
    if (path.empty() || path[0] == '/' || path.find('\0') != std::string::npos) return false;
    size_t start = 0;
    // Compares whole components, so "a/../b" is refused at its second one while "a..b/c" passes.
    // The <= lets the loop look at the empty component after a trailing slash; for "a/" start
    // reaches 2, then 3, and the loop ends.
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        if (path.compare(start, end - start, "..") == 0) return false;
        start = end + 1;
    }
    return true;
}

// The handler belongs to this object from the call on: it is released even when the check is
// refused, so the caller must not use it again.
bool AutoUpgradeHelper::checkUpgrade(const char* url, int handler) {
    if (!url || !*url || handler <= 0) {
        removeScriptHandler(handler);
        return false;
    }
    replaceScriptHandler(m_checkHandler, handler);
    // finishUpgrade dropped the lists: read them again, so this check and its
    // upgrade are recorded.
    if (!m_doc) loadLists();
    FuncHelperUtil::createDirectory(engine::CCFileUtils::sharedFileUtils()->getWritablePath() + kVersionFileFolder);
    // Transfers of an earlier upgrade may still report back. With their keys gone from the
    // downloading map, onDownloadUpgradeFile ignores them.
    m_pendingFiles.clear();
    m_downloadingFiles.clear();
    m_failedFiles.clear();
    m_downloader->addDownloadTask(
        url, (engine::CCFileUtils::sharedFileUtils()->getWritablePath() + kVersionFileFolder).c_str(), "", this,
        &AutoUpgradeHelper::onDownloadVersionFile, false);
    return true;
}

void AutoUpgradeHelper::onDownloadVersionFile(int code, const std::string& url, const std::string& destination) {
    if (code != 0) {
        callCheckHandler(code, 0, 0, false);
        return;
    }
    // The task was given a folder as its destination, so the file's full path has to be worked out
    // from the URL as well.
    std::string file = UpdateNames::placedFilePath(url, destination);
    if (!parseVersionFile(file)) {
        engine::log("[c++][AutoUpgradeHelper] version file from %s cannot be used",
                    CurlHandle::loggableUrl(url).c_str());
        callCheckHandler(kVersionFileUnusable, 0, 0, false);
        return;
    }
    // Kept before the version may be advanced below, so that the script sees the old one. With
    // local 5, remote 7 and no differing file, the handler gets (0, 5, 7, false) and 7 is saved.
    int before = m_localVersion;
    if (m_pendingFiles.empty()) {
        m_localVersion = m_remoteVersion;
        onDownloadComplete();
    }
    callCheckHandler(0, before, m_remoteVersion, !m_pendingFiles.empty());
}

// Fills m_pendingFiles with the entries to fetch. The md5 texts decide this, not the version
// numbers: a changed file is fetched even under an equal version. Local files that the server does
// not list are left alone.
bool AutoUpgradeHelper::parseVersionFile(const std::string& path) {
    XMLDocument* doc = UpdateXml::load(engine::CCFileUtils::sharedFileUtils()->fullPathForFilename(path));
    if (!doc) return false;
    XMLElement* root = doc->FirstChildElement();
    // A well-formed page that is not a version file (a captive portal's
    // login page) has no version: the check fails and nothing changes.
    int remoteVersion = 0;
    // Parsed into a local variable first; members are assigned only after this test, so a refused
    // file leaves them as they were.
    if (!root->Attribute("version") || root->QueryIntAttribute("version", &remoteVersion) != tinyxml2::XML_SUCCESS) {
        engine::log("[c++][AutoUpgradeHelper] version file: the root <%s> has no numeric version; not a version file",
                    root->Name());
        delete doc;
        return false;
    }
    std::string base = UpdateXml::attribute(root, "url");
    if (UpdateNames::isHttpUrl(base))
        m_baseUrl = base;
    else if (!base.empty())
        engine::log("[c++][AutoUpgradeHelper] version file: the base URL is not http or https; ignored");
    m_remoteVersion = remoteVersion;
    for (XMLElement* e = root->FirstChildElement(); e; e = e->NextSiblingElement()) {
        FileInfo entry;
        entry.path = UpdateXml::attribute(e, "path");
        std::string md5 = UpdateXml::attribute(e, "md5");
        if (!isSafeRelativePath(entry.path)) {
            engine::log("[c++][AutoUpgradeHelper] version file entry skipped: path \"%s\"", entry.path.c_str());
            continue;
        }
        if (m_pendingFiles.count(entry.path)) continue;  // the first entry of a path stays
        auto local = m_localFiles.find(entry.path);
        if (local != m_localFiles.end()) {
            // An exact text comparison: the same digest in another letter case counts as a change.
            if (local->second.md5 == md5) continue;
            // Taking over the element lets recordArrivedFile update the existing list entry
            // instead of appending a second one for the same path. The md5 copied with it is the
            // old one and is replaced below.
            entry = local->second;  // keeps its element
        }
        entry.md5 = md5;
        entry.url = m_baseUrl + "/" + entry.path;
        m_pendingFiles.emplace(entry.path, entry);
    }
    // Counts files to fetch, not files listed: of 10 entries with 6 unchanged and 1 skipped, the
    // total is 3. It stays fixed during the upgrade, as the base of the progress numbers.
    m_total = static_cast<int>(m_pendingFiles.size());
    delete doc;
    return true;
}

void AutoUpgradeHelper::startUpgrade(int handler) {
    if (m_pendingFiles.empty()) {
        removeScriptHandler(handler);
        return;
    }
    replaceScriptHandler(m_downloadHandler, handler);
    doStartUpgradeFile();
}

void AutoUpgradeHelper::doStartUpgradeFile() {
    FileMap pending;
    // Empties m_pendingFiles in one step, so an entry is not counted as pending and downloading at
    // once.
    pending.swap(m_pendingFiles);
    for (auto& entry : pending) {
        queueUpgradeFile(entry.second);
        m_downloadingFiles[entry.first] = entry.second;
    }
}

void AutoUpgradeHelper::queueUpgradeFile(const FileInfo& info) {
    // The queue checks the file against its md5 before it is put in place.
    m_downloader->addDownloadTask(info.url.c_str(), (m_upgradePath + info.path).c_str(), info.md5.c_str(), this,
                                  &AutoUpgradeHelper::onDownloadUpgradeFile, false, true);
}

// Takes a copy of the downloading entry and may give it a new element. After finishUpgrade there
// is no document: the file then stays on disk, but the list does not mention it.
void AutoUpgradeHelper::recordArrivedFile(FileInfo& info) {
    if (!info.element && m_doc && m_root) {
        info.element = m_doc->NewElement(kUpgradeElement);
        m_root->InsertEndChild(info.element);
    }
    if (info.element) {
        info.element->SetAttribute("path", info.path.c_str());
        info.element->SetAttribute("md5", info.md5.c_str());
    }
    // Saved after each file, so an interrupted upgrade need not fetch the recorded ones again.
    saveList(false);
    // A later check in this run compares against what arrived.
    FileInfo local = info;
    local.url.clear();
    m_localFiles[info.path] = local;
}

void AutoUpgradeHelper::onDownloadUpgradeFile(int code, const std::string& url, const std::string& destination) {
    std::string key = destination;
    // Turns the destination back into the relative path that keys the maps, undoing the
    // concatenation in queueUpgradeFile.
    if (key.compare(0, m_upgradePath.size(), m_upgradePath) == 0) key.erase(0, m_upgradePath.size());
    auto it = m_downloadingFiles.find(key);
    if (it == m_downloadingFiles.end()) return;
    // A copy, because the map entry is erased before the work is over.
    FileInfo info = it->second;
    if (code != 0)
        m_failedFiles[key] = info;
    else
        recordArrivedFile(info);
    m_downloadingFiles.erase(key);

    if (m_downloadHandler > 0) {
        LuaStackGuard guard;
        if (guard) {
            // Failed files are not counted as done. With a total of 3, an arrival, a failure and
            // an arrival report 1, 1 and 2. The erase above must come first, or the file just
            // finished would still count as downloading.
            int done = m_total - static_cast<int>(m_pendingFiles.size() + m_failedFiles.size() +
                                                  m_downloadingFiles.size());
            engine::LuaStack* stack = guard.stack();
            stack->pushString("download");
            stack->pushInt(code);
            stack->pushInt(m_total);
            stack->pushInt(done);
            stack->pushString(url.c_str());
            // The argument count must match the number of values pushed above.
            stack->executeFunctionByHandler(m_downloadHandler, 5);
        }
    }
    updateDownloadList();
}

void AutoUpgradeHelper::updateDownloadList() {
    if (!m_pendingFiles.empty()) {
        auto first = m_pendingFiles.begin();
        queueUpgradeFile(first->second);
        m_downloadingFiles[first->first] = first->second;
        m_pendingFiles.erase(first);
        return;
    }
    // The result waits for the last running transfer, so it is not sent while files are still on
    // their way.
    if (!m_downloadingFiles.empty()) return;
    // A flag for the script, not a count; the number of failures is the difference between the two
    // values pushed after it.
    int failures = m_failedFiles.empty() ? 0 : 1;
    // After a failure the old version stays, while the arrived files are already recorded; the
    // next check finds just the remaining ones different.
    if (failures == 0) {
        m_localVersion = m_remoteVersion;
        onDownloadComplete();
    }
    if (m_downloadHandler > 0) {
        LuaStackGuard guard;
        if (!guard) return;
        engine::LuaStack* stack = guard.stack();
        stack->pushString("result");
        stack->pushInt(failures);
        stack->pushInt(m_total);
        stack->pushInt(m_total - static_cast<int>(m_failedFiles.size()));
        stack->executeFunctionByHandler(m_downloadHandler, 4);
    }
}

void AutoUpgradeHelper::onDownloadComplete() {
    // The root is gone once finishUpgrade has run, possibly from the script handler called just
    // before.
    if (!m_root) return;
    m_root->SetAttribute("version", m_localVersion);
    saveList(true);  // the last save of an upgrade: make it durable
}

void AutoUpgradeHelper::callCheckHandler(int code, int localVersion, int remoteVersion, bool needed) {
    if (m_checkHandler <= 0) return;
    LuaStackGuard guard;
    if (!guard) return;
    engine::LuaStack* stack = guard.stack();
    stack->pushInt(code);
    stack->pushInt(localVersion);
    stack->pushInt(remoteVersion);
    stack->pushBoolean(needed);
    stack->executeFunctionByHandler(m_checkHandler, 4);
}

void AutoUpgradeHelper::finishUpgrade() {
    removeScriptHandler(m_checkHandler);
    removeScriptHandler(m_downloadHandler);
    // Zeroed so that the destructor or a second call does not release the same handler again.
    m_checkHandler = 0;
    m_downloadHandler = 0;
    dropDocument();
}

// Leaves null pointers and zero handlers, so the destructor can still run afterwards.
void AutoUpgradeHelper::onEngineExit() { finishUpgrade(); }
