#pragma once
// The armature data manager: the armature data of every armature file added
// (FORMAT.md), by armature name, and the asynchronous loading of files.
//
// Files are keyed by the path they were added with. A file added again
// replaces its data; an armature name defined by two files belongs to the
// later one. Armatures built from data keep it alive (shared pointers), so
// removing a file never pulls data from under a live armature.
//
// Asynchronous loads: addArmatureFileInfoAsync resolves the path (main
// thread) and queues it for the manager's one worker thread, started on the
// first request. The worker reads and parses the file into plain data and
// queues the result; it touches nothing but its two queues (one mutex,
// m_mutex, guards both and the worker's flags) and never an engine object
// or reference count. The result comes back on the main thread through the
// director's frame-start hook "CCArmatureDataManager": the data goes in,
// then every callback waiting for that file runs once, in request order,
// with (path, success). A malformed or unreadable file is refused with one
// log line naming it and the fault, on both paths. Requests for a file
// already loaded complete at the next frame without the worker; requests for
// a file already in hand wait for the same parse. Callback targets are
// retained from the request until their callback has run or was cancelled.
//
// Teardown: purge() stops and joins the worker (it finishes at most the file
// in hand, inputs being capped at 16 MiB; the wait is logged when it passes
// kStopBound), drops pending requests and results without calling anyone,
// releases their targets, removes the hook and deletes the instance.
//
// Main thread only, apart from the worker's own work.
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/armature/CCArmatureData.h"

namespace engine {

class CCObject;

typedef void (CCObject::*SEL_ArmatureLoadFunc)(const char* configFile, bool success);
#define VORN_ARMATURE_LOAD(fn) static_cast<engine::SEL_ArmatureLoadFunc>(&fn)

class CCArmatureDataManager {
public:
    static constexpr double kStopBound = 5.0;  // seconds

    static CCArmatureDataManager* sharedArmatureDataManager();
    static bool hasInstance();
    // See the header comment; nothing when there is no instance.
    static void purge();
    static void purgeArmatureDataManager() { purge(); }

    // Reads and parses now; false (logged) for an unreadable or malformed
    // file. JSON or XML by the file's extension (".xml": XML).
    bool addArmatureFileInfo(const std::string& configFile);
    // Starts an asynchronous load (see the header comment); the callback
    // may be null (the data still goes in).
    void addArmatureFileInfoAsync(const std::string& configFile, CCObject* target, SEL_ArmatureLoadFunc fn);
    // Drops the target's waiting callbacks (released, never called).
    void cancelAsyncLoads(CCObject* target);
    void removeArmatureFileInfo(const std::string& configFile);

    // The file's data is in.
    bool isConfigLoaded(const std::string& configFile) const;
    // An asynchronous load of the file is under way.
    bool isConfigLoading(const std::string& configFile) const;
    // A load of the file has finished (its data is in, or it was refused)
    // and none is under way.
    bool hasFinishedLoading(const std::string& configFile) const;
    // Waits (bounded) until the worker holds no request: every result is
    // then queued for the next frame. For tests and tools; true when idle.
    bool waitForWorkerIdle(double seconds) const;
    bool isWorkerRunning() const;

    // The data of an armature and the file data holding it (null when
    // unknown).
    std::shared_ptr<const CCArmatureFileData> findArmature(const std::string& name,
                                                           const CCArmatureData** armature) const;
    const CCArmatureData* getArmatureData(const std::string& name) const;
    std::shared_ptr<const CCArmatureFileData> getFileData(const std::string& configFile) const;
    // The file's "config_file_path" list (empty when not loaded).
    std::vector<std::string> getConfigFilePaths(const std::string& configFile) const;
    size_t armatureCount() const { return m_armatures.size(); }

    CCArmatureDataManager(const CCArmatureDataManager&) = delete;
    CCArmatureDataManager& operator=(const CCArmatureDataManager&) = delete;

private:
    CCArmatureDataManager();
    ~CCArmatureDataManager();

    struct Callback {
        CCObject* target;  // retained; may be null
        SEL_ArmatureLoadFunc fn;
    };
    struct Request {
        std::string configFile, fullPath;
    };
    struct Result {
        std::string configFile;
        std::shared_ptr<CCArmatureFileData> data;  // the worker's parse; null on failure
        std::string error;
        bool fromWorker = true;  // else a request for a file already loaded (or a refused request)
        bool ok = false;
    };
    struct Entry {
        std::shared_ptr<const CCArmatureFileData> data;
        bool failed = false;
    };

    static void pump();
    void deliverResults();
    void addData(const std::string& configFile, std::shared_ptr<const CCArmatureFileData> data);
    // False (logged) when the thread cannot be started: the request then
    // fails at the next frame.
    bool startWorker();
    void stopWorker();
    void workerLoop();
    // Reads and parses (any thread): null and *error on failure.
    static std::shared_ptr<CCArmatureFileData> load(const std::string& configFile, const std::string& fullPath,
                                                    std::string* error);

    // Main thread only.
    std::map<std::string, Entry> m_files;
    std::map<std::string, std::pair<std::string, size_t>> m_armatures;  // name -> (file, index)
    std::map<std::string, std::vector<Callback>> m_waiting;             // callbacks by file
    std::map<std::string, int> m_inFlight;                              // files in the worker's hands
    std::vector<Result> m_immediate;  // requests for loaded files, delivered at the next frame

    // Guarded by m_mutex (the worker and the main thread).
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_wake;  // requests or stop, for the worker
    mutable std::condition_variable m_idle;  // the worker went idle or left
    std::vector<Request> m_requests;
    std::vector<Result> m_results;
    bool m_stop = false;
    bool m_busy = false;
    bool m_exited = false;
    std::thread m_worker;  // started and joined by the main thread
};

}  // namespace engine
