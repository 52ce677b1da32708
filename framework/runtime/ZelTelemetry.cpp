// The telemetry sinks that need no endpoint: the one that drops everything and the one that
// keeps every call as a line of text.
#include <mutex>
#include <set>

#include "framework/runtime/ZelRuntimeState.h"

// The base sink answers false for every port and ignores every other call, so it keeps no state
// and needs no lock.
bool ZelTelemetrySink::shouldSendPortData(const char *, const char *)
{
    return false;
}
void ZelTelemetrySink::nodeExecutionStarted(const char *, const char *) {}
void ZelTelemetrySink::nodeExecutionFinished(const char *, const char *) {}
void ZelTelemetrySink::outputPortUpdated(const char *, const char *, bool, bool, const char *) {}
void ZelTelemetrySink::inputPortUpdated(const char *, const char *, bool, bool, const char *) {}
void ZelTelemetrySink::eventFinished(const char *, uint64_t) {}

// One mutex guards both the records and the wanted ports; it is mutable so that the const
// records() can lock it.
struct ZelRecordingTelemetrySink::Data
{
    mutable std::mutex mutex;
    std::vector<std::string> records;
    std::set<std::string> wanted;

    // Callers build the whole line before calling, so the lock is held only for the push and lines
    // appear in the order their adds took the lock.
    void add(std::string record)
    {
        std::lock_guard<std::mutex> lock(mutex);
        records.push_back(std::move(record));
    }
};

namespace {

// A null identifier becomes an empty field: a null node gives "started Top " with a trailing
// space, not a crash.
std::string text(const char *value)
{
    return value ? value : "";
}

// For example, ("output", "Top", "Node:port", true, false, null) gives "output Top Node:port
// event=1 data=0 summary=-"; a null summary is written as "-".
std::string portRecord(const char *kind, const char *composition, const char *port, bool event, bool data,
                       const char *summary)
{
    return std::string(kind) + " " + text(composition) + " " + text(port) + " event=" + (event ? "1" : "0") +
           " data=" + (data ? "1" : "0") + " summary=" + (summary ? summary : "-");
}

}  // namespace

ZelRecordingTelemetrySink::ZelRecordingTelemetrySink() : data(std::make_unique<Data>()) {}
ZelRecordingTelemetrySink::~ZelRecordingTelemetrySink() = default;

void ZelRecordingTelemetrySink::wantPortData(const std::string &portIdentifier)
{
    std::lock_guard<std::mutex> lock(data->mutex);
    data->wanted.insert(portIdentifier);
}

// Returns a copy taken under the lock, so a test can read it while other threads keep adding.
std::vector<std::string> ZelRecordingTelemetrySink::records() const
{
    std::lock_guard<std::mutex> lock(data->mutex);
    return data->records;
}

bool ZelRecordingTelemetrySink::shouldSendPortData(const char *, const char *portIdentifier)
{
    std::lock_guard<std::mutex> lock(data->mutex);
    // Only the port identifier is matched and the composition is ignored, so a wanted port is
    // wanted in every composition; a null port matches only if "" was wanted.
    return data->wanted.count(text(portIdentifier)) != 0;
}

void ZelRecordingTelemetrySink::nodeExecutionStarted(const char *composition, const char *node)
{
    data->add("started " + text(composition) + " " + text(node));
}

void ZelRecordingTelemetrySink::nodeExecutionFinished(const char *composition, const char *node)
{
    data->add("finished " + text(composition) + " " + text(node));
}

void ZelRecordingTelemetrySink::outputPortUpdated(const char *composition, const char *port, bool event, bool sent,
                                                  const char *summary)
{
    data->add(portRecord("output", composition, port, event, sent, summary));
}

void ZelRecordingTelemetrySink::inputPortUpdated(const char *composition, const char *port, bool event,
                                                 bool received, const char *summary)
{
    data->add(portRecord("input", composition, port, event, received, summary));
}

void ZelRecordingTelemetrySink::eventFinished(const char *composition, uint64_t eventId)
{
    // For example, composition "Top" and event 7 give "event Top 7".
    data->add("event " + text(composition) + " " + std::to_string(eventId));
}

// Observers.

void ZelRuntimeObserver::nodesLocked(const char *, const uint64_t *, uint64_t, uint64_t) {}
// The base observer ignores every call, like the base telemetry sink.
void ZelRuntimeObserver::nodeUnlocked(const char *, uint64_t) {}
void ZelRuntimeObserver::instanceAsked(const char *, const char *, bool, bool) {}

// note() and the observed calls push under the same mutex, so a caller's own records fall in order
// among the observed ones.
struct ZelRecordingRuntimeObserver::Data
{
    mutable std::mutex mutex;
    std::vector<std::string> records;
};

ZelRecordingRuntimeObserver::ZelRecordingRuntimeObserver() : data(std::make_unique<Data>()) {}
ZelRecordingRuntimeObserver::~ZelRecordingRuntimeObserver() = default;

std::vector<std::string> ZelRecordingRuntimeObserver::records() const
{
    std::lock_guard<std::mutex> lock(data->mutex);
    return data->records;
}

void ZelRecordingRuntimeObserver::clear()
{
    std::lock_guard<std::mutex> lock(data->mutex);
    // Empties the records without resetting anything else; later calls append as before.
    data->records.clear();
}

void ZelRecordingRuntimeObserver::note(std::string record)
{
    std::lock_guard<std::mutex> lock(data->mutex);
    data->records.push_back(std::move(record));
}

void ZelRecordingRuntimeObserver::nodesLocked(const char *composition, const uint64_t *nodes, uint64_t count,
                                              uint64_t eventId)
{
    // For example, nodes {0, 1, 2} with count 3 and event 7 give "lock Top 0 1 2 #7"; a count of 0
    // gives "lock Top #7". The line is built before the lock is taken.
    std::string record = "lock " + text(composition);
    for (uint64_t i = 0; i < count; ++i)
        record += " " + std::to_string(nodes[i]);
    record += " #" + std::to_string(eventId);
    std::lock_guard<std::mutex> lock(data->mutex);
    data->records.push_back(std::move(record));
}

void ZelRecordingRuntimeObserver::nodeUnlocked(const char *composition, uint64_t node)
{
    std::string record = "unlock " + text(composition) + " " + std::to_string(node);
    std::lock_guard<std::mutex> lock(data->mutex);
    data->records.push_back(std::move(record));
}

void ZelRecordingRuntimeObserver::instanceAsked(const char *composition, const char *node, bool adding, bool answer)
{
    // For example, adding with answer true gives "added Top Node 1"; removing with answer false
    // gives "removed Top Node 0".
    std::string record =
        std::string(adding ? "added " : "removed ") + text(composition) + " " + text(node) + (answer ? " 1" : " 0");
    std::lock_guard<std::mutex> lock(data->mutex);
    data->records.push_back(std::move(record));
}
