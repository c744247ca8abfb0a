// A small X session manager (XSMP over ICE, libSM) for the tests, driven line by
// line on stdin and telling what its clients do on stdout:
//   prints   "SESSION_MANAGER=<address>" once it listens, then for each client
//            "registered", "interact-request", "interact-done cancel=0|1",
//            "save-done success=0|1", "closed"
//   reads    "save any|none" (a logout: shutdown, interaction allowed or not),
//            "cancel" (the logout is off), "die", "quit"
// It takes local connections without authentication: it lives only as long as a
// test.

#include <X11/ICE/ICElib.h>
#include <X11/SM/SMlib.h>

#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<SmsConn> clients;

void say(const char* line) {
    std::printf("%s\n", line);
    std::fflush(stdout);
}

Status registerClient(SmsConn conn, SmPointer, char* previousId) {
    if (previousId) std::free(previousId);
    static int next = 1;
    char id[64];
    std::snprintf(id, sizeof id, "1tamayura-test-%d-%d", int(getpid()), next++);
    SmsRegisterClientReply(conn, id);
    say("registered");
    return 1;
}

void interactRequest(SmsConn conn, SmPointer, int) {
    say("interact-request");
    SmsInteract(conn);
}

void interactDone(SmsConn, SmPointer, Bool cancel) {
    say(cancel ? "interact-done cancel=1" : "interact-done cancel=0");
}

void saveYourselfRequest(SmsConn, SmPointer, int, Bool, int, Bool, Bool) {}

void saveYourselfPhase2Request(SmsConn conn, SmPointer) { SmsSaveYourselfPhase2(conn); }

void saveYourselfDone(SmsConn, SmPointer, Bool success) {
    say(success ? "save-done success=1" : "save-done success=0");
}

void closeConnection(SmsConn conn, SmPointer, int count, char** reasons) {
    SmFreeReasons(count, reasons);
    for (auto it = clients.begin(); it != clients.end(); ++it)
        if (*it == conn) {
            clients.erase(it);
            break;
        }
    SmsCleanUp(conn);
    say("closed");
}

void setProperties(SmsConn, SmPointer, int count, SmProp** props) {
    for (int i = 0; i < count; ++i) SmFreeProperty(props[i]);
    std::free(props);
}
void deleteProperties(SmsConn, SmPointer, int count, char** names) {
    for (int i = 0; i < count; ++i) std::free(names[i]);
    std::free(names);
}
void getProperties(SmsConn conn, SmPointer) { SmsReturnProperties(conn, 0, nullptr); }

Status newClient(SmsConn conn, SmPointer, unsigned long* mask, SmsCallbacks* cb, char**) {
    clients.push_back(conn);
    cb->register_client.callback = registerClient;
    cb->interact_request.callback = interactRequest;
    cb->interact_done.callback = interactDone;
    cb->save_yourself_request.callback = saveYourselfRequest;
    cb->save_yourself_phase2_request.callback = saveYourselfPhase2Request;
    cb->save_yourself_done.callback = saveYourselfDone;
    cb->close_connection.callback = closeConnection;
    cb->set_properties.callback = setProperties;
    cb->delete_properties.callback = deleteProperties;
    cb->get_properties.callback = getProperties;
    *mask = SmsRegisterClientProcMask | SmsInteractRequestProcMask | SmsInteractDoneProcMask |
            SmsSaveYourselfRequestProcMask | SmsSaveYourselfP2RequestProcMask | SmsSaveYourselfDoneProcMask |
            SmsCloseConnectionProcMask | SmsSetPropertiesProcMask | SmsDeletePropertiesProcMask |
            SmsGetPropertiesProcMask;
    return 1;
}

Bool anyHost(char*) { return True; }

// A client that goes away is no reason for the manager to end.
void ignoreIoError(IceConn) {}

}  // namespace

int main() {
    char error[256];
    if (!SmsInitialize("tamayura-test-sm", "1.0", newClient, nullptr, anyHost, sizeof error, error)) {
        std::fprintf(stderr, "SmsInitialize: %s\n", error);
        return 1;
    }
    int count = 0;
    IceListenObj* listeners = nullptr;
    IceSetIOErrorHandler(ignoreIoError);
    if (!IceListenForConnections(&count, &listeners, sizeof error, error)) {
        std::fprintf(stderr, "IceListenForConnections: %s\n", error);
        return 1;
    }
    // Only the local sockets are offered, and taken without authentication; the network
    // ones ICE opens too keep asking for it, which no client here has.
    std::vector<IceListenObj> local;
    for (int i = 0; i < count; ++i) {
        char* id = IceGetListenConnectionString(listeners[i]);
        if (std::strncmp(id, "local/", 6) == 0 || std::strncmp(id, "unix/", 5) == 0) {
            IceSetHostBasedAuthProc(listeners[i], anyHost);
            local.push_back(listeners[i]);
        }
        std::free(id);
    }
    char* ids = IceComposeNetworkIdList(int(local.size()), local.data());
    std::printf("SESSION_MANAGER=%s\n", ids);
    std::fflush(stdout);
    std::free(ids);

    std::vector<IceConn> connections;
    std::string input;
    for (;;) {
        std::vector<pollfd> fds{{STDIN_FILENO, POLLIN, 0}};
        for (int i = 0; i < count; ++i) fds.push_back({IceGetListenConnectionNumber(listeners[i]), POLLIN, 0});
        for (IceConn c : connections) fds.push_back({IceConnectionNumber(c), POLLIN, 0});
        if (::poll(fds.data(), fds.size(), -1) < 0) continue;

        if (fds[0].revents & (POLLIN | POLLHUP)) {
            char buffer[256];
            const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
            if (n <= 0) return 0;
            input.append(buffer, size_t(n));
            for (size_t nl; (nl = input.find('\n')) != std::string::npos;) {
                const std::string line = input.substr(0, nl);
                input.erase(0, nl + 1);
                for (SmsConn c : clients) {
                    if (line == "save any") SmsSaveYourself(c, SmSaveBoth, True, SmInteractStyleAny, False);
                    if (line == "save none") SmsSaveYourself(c, SmSaveBoth, True, SmInteractStyleNone, False);
                    if (line == "cancel") SmsShutdownCancelled(c);
                    if (line == "die") SmsDie(c);
                }
                if (line == "quit") return 0;
            }
        }
        for (int i = 0; i < count; ++i) {
            if (!(fds[1 + size_t(i)].revents & POLLIN)) continue;
            IceAcceptStatus status;
            IceConn c = IceAcceptConnection(listeners[i], &status);
            if (!c) continue;
            // Through the connection set-up, then it is served with the others.
            IceConnectStatus state;
            while ((state = IceConnectionStatus(c)) == IceConnectPending) IceProcessMessages(c, nullptr, nullptr);
            if (state == IceConnectAccepted)
                connections.push_back(c);
            else
                IceCloseConnection(c);
        }
        for (size_t k = 1 + size_t(count); k < fds.size(); ++k) {
            if (!(fds[k].revents & (POLLIN | POLLHUP))) continue;
            IceConn c = connections[k - 1 - size_t(count)];
            if (IceProcessMessages(c, nullptr, nullptr) == IceProcessMessagesIOError) {
                IceCloseConnection(c);
                connections.erase(connections.begin() + long(k - 1 - size_t(count)));
                break;  // the list changed: poll afresh
            }
        }
    }
}
