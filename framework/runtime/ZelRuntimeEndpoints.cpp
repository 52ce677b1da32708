// The control and telemetry endpoints, served with ZeroMQ, and the watch on the runner.
//
// Control: a reply socket bound to the control endpoint; each request is one text, "stop",
// "pause" or "unpause", answered "ok"; "get <port>" and "summary <port>", answered with the
// port's JSON text or summary (read with the port's node locked), "get <composition> <port>"
// for a port inside a subcomposition instance ("get Top/Keyhamdler9 PublishedInputs:Title");
// anything else: "Error: Unknown command.".
// Telemetry: a publish socket bound to the telemetry endpoint; each message is one JSON
// object with "type" ("nodeExecutionStarted", "nodeExecutionFinished", "outputPortUpdated",
// "inputPortUpdated", "eventFinished") and "composition", plus "node", or "port", "event",
// "data" and "summary", or "eventId". Port data summaries are not asked for.
// Only local endpoints are served: ipc://, inproc://, and tcp:// on a loopback address.
//
// The runner: when its pipe's read end reports the end (or an error) or its process is gone,
// the composition is stopped, unless it was told to go on without the runner.
#include <json-c/json.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <zmq.h>

#include <cerrno>
#include <cstring>

#include "floor/ZelModule.h"
#include "framework/runtime/ZelRuntimeInternal.h"

// Sets up and runs the process's control and telemetry endpoints and its watch on the runner.
// startEndpoints builds one Endpoints record, binds the requested sockets and installs a
// PublishingSink as the runtime's telemetry sink. It then starts one thread that runs serve until
// an eventfd is written. serve answers control requests on that thread, while telemetry messages
// are sent from whichever threads call the sink, serialized by the sink's mutex. stopEndpoints
// wakes and joins the thread, puts the default sink back and deletes the record, whose destructor
// closes the sockets, the ZeroMQ context and the eventfd.
ZEL_MODULE(ZelRuntimeEndpoints, "{\"title\":\"ZelRuntimeEndpoints\",\"dependencies\":[]}")

namespace ZelRuntimeDetail {

namespace {

bool startsWith(const std::string &text, const char *prefix)
{
    return text.compare(0, strlen(prefix), prefix) == 0;
}

bool isLocalEndpoint(const std::string &endpoint)
{
    if (startsWith(endpoint, "ipc://") || startsWith(endpoint, "inproc://"))
        return true;
    if (!startsWith(endpoint, "tcp://"))
        return false;
    std::string address = endpoint.substr(6);
    size_t colon = address.rfind(':');
    if (colon == std::string::npos)
        return false;
    std::string host = address.substr(0, colon);
    return host == "localhost" || host == "lo" || host == "[::1]" || host == "::1" || startsWith(host, "127.");
}

/// Sends each telemetry call as one JSON message on the publish socket.
class PublishingSink : public ZelTelemetrySink
{
public:
    // The socket stays owned by Endpoints, which closes it in its destructor.
    explicit PublishingSink(void *socket) : socket(socket) {}

    void nodeExecutionStarted(const char *composition, const char *node) override
    {
        json_object *message = make("nodeExecutionStarted", composition);
        json_object_object_add(message, "node", json_object_new_string(node ? node : ""));
        send(message);
    }
    void nodeExecutionFinished(const char *composition, const char *node) override
    {
        json_object *message = make("nodeExecutionFinished", composition);
        json_object_object_add(message, "node", json_object_new_string(node ? node : ""));
        send(message);
    }
    void outputPortUpdated(const char *composition, const char *port, bool event, bool data,
                           const char *summary) override
    {
        send(portMessage("outputPortUpdated", composition, port, event, data, summary));
    }
    void inputPortUpdated(const char *composition, const char *port, bool event, bool data,
                          const char *summary) override
    {
        send(portMessage("inputPortUpdated", composition, port, event, data, summary));
    }
    void eventFinished(const char *composition, uint64_t eventId) override
    {
        json_object *message = make("eventFinished", composition);
        json_object_object_add(message, "eventId", json_object_new_uint64(eventId));
        send(message);
    }

private:
    static json_object *make(const char *type, const char *composition)
    {
        json_object *message = json_object_new_object();
        json_object_object_add(message, "type", json_object_new_string(type));
        json_object_object_add(message, "composition", json_object_new_string(composition ? composition : ""));
        return message;
    }
    static json_object *portMessage(const char *type, const char *composition, const char *port, bool event,
                                    bool data, const char *summary)
    {
        json_object *message = make(type, composition);
        json_object_object_add(message, "port", json_object_new_string(port ? port : ""));
        json_object_object_add(message, "event", json_object_new_boolean(event));
        json_object_object_add(message, "data", json_object_new_boolean(data));
        // With no summary, json-c stores a JSON null, so the key is always present.
        json_object_object_add(message, "summary", summary ? json_object_new_string(summary) : nullptr);
        return message;
    }
    void send(json_object *message)
    {
        // The text belongs to the message and stays valid until json_object_put, so the put has to
        // come after the send.
        const char *text = json_object_to_json_string_ext(message, JSON_C_TO_STRING_PLAIN);
        {
            // Workers of many events call the sink at once, and a ZeroMQ socket must not be used
            // by two threads at the same time.
            std::lock_guard<std::mutex> lock(mutex);
            zmq_send(socket, text, strlen(text), ZMQ_DONTWAIT);  // a slow subscriber loses messages
        }
        json_object_put(message);
    }

    std::mutex mutex;
    void *socket;
};

}  // namespace

struct Endpoints
{
    Runtime *runtime = nullptr;
    void *context = nullptr;
    void *control = nullptr;
    void *telemetry = nullptr;
    std::unique_ptr<PublishingSink> sink;
    int wake = -1;
    int runnerPipe = -1;
    pid_t runnerPid = 0;
    bool continueIfRunnerDies = false;
    std::thread thread;

    // The sockets are closed before zmq_ctx_term, which otherwise waits for them. Linger 0, set in
    // bind, keeps the close from waiting on unsent messages.
    ~Endpoints()
    {
        if (control)
            zmq_close(control);
        if (telemetry)
            zmq_close(telemetry);
        if (context)
            zmq_ctx_term(context);
        if (wake >= 0)
            close(wake);
    }

    // The locality check runs before any socket is made. On failure the error text is read before
    // zmq_close, which could change the error number, and a ZelException is thrown.
    void *bind(int type, const char *endpoint, const char *what)
    {
        if (!isLocalEndpoint(endpoint))
            throw ZelException(std::string("Error: The ") + what + " endpoint \"" + endpoint +
                               "\" isn't local; only ipc://, inproc:// and tcp:// on a loopback address are served.");
        void *socket = zmq_socket(context, type);
        int linger = 0;
        if (socket)
            zmq_setsockopt(socket, ZMQ_LINGER, &linger, sizeof linger);
        if (!socket || zmq_bind(socket, endpoint) != 0)
        {
            std::string reason = zmq_strerror(zmq_errno());
            if (socket)
                zmq_close(socket);
            throw ZelException(std::string("Error: Couldn't serve the ") + what + " endpoint \"" + endpoint +
                               "\": " + reason);
        }
        return socket;
    }

    // Clearing both the pipe and the pid stops serve from polling the pipe or probing the process
    // again. This makes a runner ending act once, even when the pipe and the process check both
    // report it.
    void runnerEnded()
    {
        runnerPipe = -1;
        runnerPid = 0;
        if (continueIfRunnerDies)
            return;
        ZelLogHere("Warning: The runner has ended; the composition stops.");
        runtime->owner->stopCompositionAsOrderedByComposition();
    }

    /// "get ..." and "summary ...": the text to send back.
    std::string readPort(const std::string &request, bool summary)
    {
        // "Top/Sub Out" splits into composition "Top/Sub" and port "Out". A request without a
        // space reads a port of the top level, passing NULL as the composition. The returned text
        // is malloc'd and is freed after copying.
        std::string composition, port = request;
        size_t space = request.find(' ');
        if (space != std::string::npos)
        {
            composition = request.substr(0, space);
            port = request.substr(space + 1);
        }
        char *value = runtime->owner->readPortValue(composition.empty() ? nullptr : composition.c_str(), port.c_str(),
                                                    summary);
        if (!value)
            return "Error: There is no running port \"" + port + "\" to read.";
        std::string reply = value;
        free(value);
        return reply;
    }

    void answer(const char *command)
    {
        // A reply socket needs exactly one reply per request before it can receive the next, so
        // each path below sends one. command[0] tells "summary " from "get ", and the offset
        // strips the verb.
        if (strncmp(command, "get ", 4) == 0 || strncmp(command, "summary ", 8) == 0)
        {
            const bool summary = command[0] == 's';
            std::string reply = readPort(command + (summary ? 8 : 4), summary);
            zmq_send(control, reply.data(), reply.size(), 0);
            return;
        }
        const char *reply = "ok";
        if (strcmp(command, "stop") == 0)
            runtime->owner->stopCompositionAsOrderedByComposition();
        else if (strcmp(command, "pause") == 0)
            runtime->paused.store(true);
        else if (strcmp(command, "unpause") == 0)
            runtime->paused.store(false);
        else
            reply = "Error: Unknown command.";
        zmq_send(control, reply, strlen(reply), 0);
    }

    void serve()
    {
        // The name has 13 characters, within Linux's 15-character limit for thread names.
        pthread_setname_np(pthread_self(), "zel-endpoints");
        for (;;)
        {
            // The items are rebuilt every round because runnerPipe can turn to -1 after
            // runnerEnded. The wake descriptor is always item 0.
            zmq_pollitem_t items[3];
            int count = 0;
            items[count++] = {nullptr, wake, ZMQ_POLLIN, 0};
            int controlItem = -1, pipeItem = -1;
            if (control)
            {
                controlItem = count;
                items[count++] = {control, 0, ZMQ_POLLIN, 0};
            }
            if (runnerPipe >= 0)
            {
                pipeItem = count;
                items[count++] = {nullptr, runnerPipe, ZMQ_POLLIN, 0};
            }
            // The 500 ms timeout makes the runner-process check below run at least twice a second
            // even with no traffic. An interrupted poll simply loops.
            int ready = zmq_poll(items, count, 500);
            if (ready < 0 && zmq_errno() != EINTR)
            {
                ZelLogHere("Error: The endpoints can't be served: %s", zmq_strerror(zmq_errno()));
                return;
            }
            // A readable wake descriptor means stopEndpoints wants the thread to end. It returns
            // before answering any pending request.
            if (ready > 0 && (items[0].revents & ZMQ_POLLIN))
                return;
            if (controlItem >= 0 && (items[controlItem].revents & ZMQ_POLLIN))
            {
                char command[512];
                // zmq_recv reports the full message length even when it truncates. A 600-byte
                // command returns 600, so the terminator is clamped to index 511.
                int length = zmq_recv(control, command, sizeof command - 1, ZMQ_DONTWAIT);
                if (length >= 0)
                {
                    command[std::min<int>(length, sizeof command - 1)] = '\0';
                    answer(command);
                }
            }
            // Any returned event, hang-up or error included, leads to a read. Only end of file or
            // a real read error counts as the runner ending; EAGAIN and EINTR do not.
            if (pipeItem >= 0 && items[pipeItem].revents)
            {
                char bytes[256];
                ssize_t length = read(runnerPipe, bytes, sizeof bytes);
                if (length == 0 || (length < 0 && errno != EAGAIN && errno != EINTR))
                    runnerEnded();
            }
            // Signal 0 only probes whether the process exists. ESRCH means it is gone, while any
            // other failure leaves the runner counted as alive.
            if (runnerPid > 0 && kill(runnerPid, 0) != 0 && errno == ESRCH)
                runnerEnded();
        }
    }
};

// Returns nullptr when there is nothing to serve or watch. On a throw, the unique_ptr deletes the
// partly built record, and its destructor closes whatever was already opened.
Endpoints *startEndpoints(Runtime &runtime, const char *controlEndpoint, const char *telemetryEndpoint,
                          pid_t runnerPid, int runnerPipe, bool continueIfRunnerDies)
{
    if (!controlEndpoint && !telemetryEndpoint && runnerPid <= 0 && runnerPipe < 0)
        return nullptr;
    auto endpoints = std::make_unique<Endpoints>();
    endpoints->runtime = &runtime;
    endpoints->runnerPid = runnerPid;
    endpoints->runnerPipe = runnerPipe;
    endpoints->continueIfRunnerDies = continueIfRunnerDies;
    endpoints->wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (endpoints->wake < 0)
        throw ZelException(std::string("Error: Couldn't watch the endpoints: ") + strerror(errno));
    if (controlEndpoint || telemetryEndpoint)
    {
        endpoints->context = zmq_ctx_new();
        if (!endpoints->context)
            throw ZelException(std::string("Error: Couldn't start ZeroMQ: ") + zmq_strerror(zmq_errno()));
        if (controlEndpoint)
            endpoints->control = endpoints->bind(ZMQ_REP, controlEndpoint, "control");
        if (telemetryEndpoint)
        {
            endpoints->telemetry = endpoints->bind(ZMQ_PUB, telemetryEndpoint, "telemetry");
            endpoints->sink = std::make_unique<PublishingSink>(endpoints->telemetry);
            // The release store publishes the fully constructed sink to threads that load the
            // pointer with acquire.
            runtime.sink.store(endpoints->sink.get(), std::memory_order_release);
        }
    }
    Endpoints *served = endpoints.get();
    // The thread starts only after every socket is bound. It keeps a raw pointer, which stays
    // valid because stopEndpoints joins before deleting.
    endpoints->thread = std::thread([served] { served->serve(); });
    return endpoints.release();
}

// Taking the pointer by reference lets it be reset to nullptr, so a second call does nothing.
void stopEndpoints(Endpoints *&endpoints)
{
    if (!endpoints)
        return;
    uint64_t one = 1;
    // Adding 1 to the eventfd makes it readable, which ends serve's loop at its next poll.
    ssize_t written = write(endpoints->wake, &one, sizeof one);
    (void)written;
    if (endpoints->thread.joinable())
        endpoints->thread.join();
    Runtime &runtime = *endpoints->runtime;
    ZelTelemetrySink *expected = endpoints->sink.get();
    // The default sink is restored only if this record's sink is still the installed one, so a
    // sink installed elsewhere in the meantime is kept.
    runtime.sink.compare_exchange_strong(expected, &runtime.defaultSink);
    delete endpoints;
    endpoints = nullptr;
}

}  // namespace ZelRuntimeDetail
