/*
 * Runs one peer connection on GStreamer's webrtcbin and hands its news to the caller through a
 * queue. The stack's callbacks get a raw pointer to the shared State and push events under its
 * mutex; poll() swaps the queue out and calls the handlers with the mutex free. Offers and answers
 * take a longer way: a promise carries a job, and its reply becomes an event too. close() cuts the
 * callbacks off, stops the pipeline and drops what is still queued; a closed peer cannot be
 * started again.
 */
#include "engine/net/webrtc.h"

#define GST_USE_UNSTABLE_API
#include <gst/gst.h>
#include <gst/sdp/sdp.h>
#include <gst/webrtc/webrtc.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <mutex>

namespace eng::net {

namespace {

std::once_flag gstOnce;
bool gstReady = false;

void initStack() {
    // The result of this one run stays for the life of the process: a plugin installed later is
    // not noticed until a restart.
    std::call_once(gstOnce, [] {
        GError* err = nullptr;
        gstReady = gst_init_check(nullptr, nullptr, &err);
        if (err) g_error_free(err);
        if (gstReady) {
            GstElementFactory* f = gst_element_factory_find("webrtcbin");
            gstReady = f != nullptr;
            if (f) gst_object_unref(f);
        }
    });
}

// The media id of m-line `index` in an SDP text; empty when there is none.
std::string midOf(const std::string& sdp, int index) {
    // Starts at -1 so that the first "m=" line makes it 0, matching the stack's zero-based m-line
    // index. An a=mid before the first m-line therefore never matches index 0.
    int line = -1;
    std::size_t at = 0;
    while (at < sdp.size()) {
        std::size_t end = sdp.find('\n', at);
        // A last line without a newline still counts; `at` then passes the end and the loop stops.
        if (end == std::string::npos) end = sdp.size();
        std::string l = sdp.substr(at, end - at);
        if (!l.empty() && l.back() == '\r') l.pop_back();
        if (l.rfind("m=", 0) == 0) ++line;
        else if (line == index && l.rfind("a=mid:", 0) == 0) return l.substr(6);
        at = end + 1;
    }
    return "";
}

}  // namespace

struct WebRtcPeer::State {
    enum Kind { Description, Candidate, Channel, Open, Close, Message, Error };
    // The fields depend on the kind: Description has its type in a and the SDP in b, Candidate its
    // text in a, the mid in b and the m-line in index, Channel its label in a, Error its text in
    // a. Only Message fills data.
    struct Event {
        Kind kind;
        std::string a, b;
        std::optional<int> index;
        Bytes data;
    };

    GstElement* pipeline = nullptr;
    GstElement* webrtc = nullptr;
    GstWebRTCDataChannel* channel = nullptr;  // ours or the announced one; a reference held
    std::mutex m;
    std::vector<Event> events;
    // Kept so that a candidate, which the stack reports by m-line number alone, can be given its
    // media id.
    std::string localSdp;
    // closed is set once by close() and never reset. closeSent lets a single Close through, since
    // the channel, the connection state and the DTLS check in poll() can each report the same end.
    bool closed = false, closeSent = false;
    bool dtlsUp = false;  // the DTLS transport came up: its end later is the connection's end

    // Takes the mutex itself, so a caller must not hold it: std::mutex is not recursive.
    void push(Event e) {
        std::lock_guard l(m);
        if (e.kind == Close) {
            if (closeSent) return;
            closeSent = true;
        }
        events.push_back(std::move(e));
    }
};

namespace {

using State = WebRtcPeer::State;

void onMessageData(GstWebRTCDataChannel*, GBytes* bytes, gpointer user) {
    auto* s = static_cast<State*>(user);
    gsize n = 0;
    // g_bytes_get_data gives null for an empty block, which becomes a message with no bytes rather
    // than being dropped.
    const auto* p = static_cast<const std::uint8_t*>(bytes ? g_bytes_get_data(bytes, &n) : nullptr);
    s->push({State::Message, "", "", std::nullopt, p ? Bytes(p, p + n) : Bytes{}});
}

// Text arrives as the same Message kind as binary, without its terminating zero, so onMessage
// cannot tell the two apart.
void onMessageString(GstWebRTCDataChannel*, gchar* str, gpointer user) {
    auto* s = static_cast<State*>(user);
    std::string t = str ? str : "";
    s->push({State::Message, "", "", std::nullopt, Bytes(t.begin(), t.end())});
}

void onChannelOpen(GstWebRTCDataChannel*, gpointer user) { static_cast<State*>(user)->push({State::Open, "", "", std::nullopt, {}}); }
void onChannelClose(GstWebRTCDataChannel*, gpointer user) { static_cast<State*>(user)->push({State::Close, "", "", std::nullopt, {}}); }
void onChannelError(GstWebRTCDataChannel*, GError* err, gpointer user) {
    static_cast<State*>(user)->push({State::Error, err && err->message ? err->message : "data channel error", "", std::nullopt, {}});
}

// The State pointer given as user data is also the key by which close() disconnects these
// handlers, so each one has to be connected with the same s.
void watchChannel(State* s, GstWebRTCDataChannel* ch) {
    g_signal_connect(ch, "on-message-data", G_CALLBACK(onMessageData), s);
    g_signal_connect(ch, "on-message-string", G_CALLBACK(onMessageString), s);
    g_signal_connect(ch, "on-open", G_CALLBACK(onChannelOpen), s);
    g_signal_connect(ch, "on-close", G_CALLBACK(onChannelClose), s);
    g_signal_connect(ch, "on-error", G_CALLBACK(onChannelError), s);
}

void onCandidateFound(GstElement*, guint mline, gchar* candidate, gpointer user) {
    auto* s = static_cast<State*>(user);
    std::string mid;
    {
        // The lock ends with this block because push() below takes it again. The mid is empty
        // while no local description is set.
        std::lock_guard l(s->m);
        mid = midOf(s->localSdp, int(mline));
    }
    s->push({State::Candidate, candidate ? candidate : "", mid, int(mline), {}});
}

void onDataChannel(GstElement*, GObject* channel, gpointer user) {
    auto* s = static_cast<State*>(user);
    auto* ch = GST_WEBRTC_DATA_CHANNEL(channel);
    gchar* label = nullptr;
    GstWebRTCDataChannelState ready = GST_WEBRTC_DATA_CHANNEL_STATE_CLOSED;
    g_object_get(ch, "label", &label, "ready-state", &ready, nullptr);
    bool take = false;
    {
        std::lock_guard l(s->m);
        // The first channel wins: a later one, or one announced after close() began, is left
        // alone. Test and store share one lock so that close() either sees this channel or
        // prevents its being taken.
        if (!s->channel && !s->closed) {
            s->channel = GST_WEBRTC_DATA_CHANNEL(g_object_ref(ch));
            take = true;
        }
    }
    if (take) {
        watchChannel(s, ch);
        s->push({State::Channel, label ? label : "", "", std::nullopt, {}});
        // A channel may be open already when it is announced, before on-open was connected here,
        // so its Open is queued from the state just read, after the Channel event.
        if (ready == GST_WEBRTC_DATA_CHANNEL_STATE_OPEN) s->push({State::Open, "", "", std::nullopt, {}});
    }
    g_free(label);
}

void onConnectionState(GObject* o, GParamSpec*, gpointer user) {
    GstWebRTCPeerConnectionState st = GST_WEBRTC_PEER_CONNECTION_STATE_NEW;
    g_object_get(o, "connection-state", &st, nullptr);
    // A merely disconnected state is not treated as the end, since ICE can recover from it.
    if (st == GST_WEBRTC_PEER_CONNECTION_STATE_FAILED || st == GST_WEBRTC_PEER_CONNECTION_STATE_CLOSED)
        static_cast<State*>(user)->push({State::Close, "", "", std::nullopt, {}});
}

// A description the stack made (offer or answer): its text goes back to the caller. The promise holds a
// weak reference, so a peer closed before the answer is simply forgotten.
struct DescriptionJob {
    std::weak_ptr<State> s;
    std::string type;
};

// Runs when the promise changes state. The lock() keeps the State alive while the reply is
// handled; with the peer gone, or without a reply, only the promise is released.
void onDescriptionMade(GstPromise* promise, gpointer user) {
    auto* job = static_cast<DescriptionJob*>(user);
    auto s = job->s.lock();
    const GstStructure* reply = gst_promise_get_reply(promise);
    if (s && reply) {
        GstWebRTCSessionDescription* desc = nullptr;
        GError* err = nullptr;
        if (gst_structure_has_field(reply, "error")) {
            gst_structure_get(reply, "error", G_TYPE_ERROR, &err, nullptr);
            s->push({State::Error, err && err->message ? err->message : "description failed", "", std::nullopt, {}});
            if (err) g_error_free(err);
        } else if (gst_structure_get(reply, job->type.c_str(), GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &desc, nullptr) && desc) {
            gchar* text = gst_sdp_message_as_text(desc->sdp);
            s->push({State::Description, job->type, text ? text : "", std::nullopt, {}});
            g_free(text);
            // gst_structure_get handed out a copy of the description, so it is freed here and the
            // reply keeps its own.
            gst_webrtc_session_description_free(desc);
        } else {
            s->push({State::Error, "no " + job->type + " in the stack's reply", "", std::nullopt, {}});
        }
    }
    // Drops the reference made when the promise was created; once the last one goes, freeJob
    // deletes the job.
    gst_promise_unref(promise);
}

void freeJob(gpointer user) { delete static_cast<DescriptionJob*>(user); }

// Returns a description the caller must free, or null for refused text. Any type other than
// "offer" is taken as an answer.
GstWebRTCSessionDescription* parseDescription(const std::string& type, const std::string& sdp) {
    // The stack's parser takes nearly any text: a description has a version line and an m-line.
    if (sdp.rfind("v=0", 0) != 0 || sdp.find("\nm=") == std::string::npos) return nullptr;
    GstSDPMessage* msg = nullptr;
    if (gst_sdp_message_new_from_text(sdp.c_str(), &msg) != GST_SDP_OK || !msg) return nullptr;
    GstWebRTCSDPType t = type == "offer" ? GST_WEBRTC_SDP_TYPE_OFFER : GST_WEBRTC_SDP_TYPE_ANSWER;
    return gst_webrtc_session_description_new(t, msg);  // takes the message
}

}  // namespace

bool WebRtcPeer::available() {
    initStack();
    return gstReady;
}

// If the stack is missing or an element cannot be made, webrtc stays null, so ok() is false and
// the other methods do nothing.
WebRtcPeer::WebRtcPeer(const std::vector<std::string>& stunServers) : s_(std::make_shared<State>()) {
    if (!available()) return;
    s_->pipeline = gst_pipeline_new(nullptr);
    s_->webrtc = gst_element_factory_make("webrtcbin", nullptr);
    if (!s_->pipeline || !s_->webrtc) {
        if (s_->webrtc) gst_object_unref(s_->webrtc);
        if (s_->pipeline) gst_object_unref(s_->pipeline);
        s_->pipeline = s_->webrtc = nullptr;
        return;
    }
    g_object_set(s_->webrtc, "bundle-policy", GST_WEBRTC_BUNDLE_POLICY_MAX_BUNDLE, nullptr);
    if (!stunServers.empty() && !stunServers.front().empty())
        g_object_set(s_->webrtc, "stun-server", ("stun://" + stunServers.front()).c_str(), nullptr);
    // The bin takes over the element's reference, so s_->webrtc is only borrowed from here on and
    // close() unrefs the pipeline alone.
    gst_bin_add(GST_BIN(s_->pipeline), s_->webrtc);
    // The handlers are connected before the pipeline starts, so no early signal is missed.
    g_signal_connect(s_->webrtc, "on-ice-candidate", G_CALLBACK(onCandidateFound), s_.get());
    g_signal_connect(s_->webrtc, "on-data-channel", G_CALLBACK(onDataChannel), s_.get());
    g_signal_connect(s_->webrtc, "notify::connection-state", G_CALLBACK(onConnectionState), s_.get());
    if (gst_element_set_state(s_->pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) close();
}

// Uses the default letPeerKnow, so destroying a peer with a channel can hold the caller for the
// whole of close()'s wait.
WebRtcPeer::~WebRtcPeer() { close(); }

bool WebRtcPeer::ok() const { return s_->webrtc && !s_->closed; }

bool WebRtcPeer::createDataChannel(const std::string& label) {
    // One channel per peer, whether created here or announced by the other side.
    if (!ok() || s_->channel) return false;
    GstWebRTCDataChannel* ch = nullptr;
    g_signal_emit_by_name(s_->webrtc, "create-data-channel", label.c_str(), nullptr, &ch);
    if (!ch) return false;
    {
        std::lock_guard l(s_->m);
        s_->channel = ch;  // the signal's return value is our reference
    }
    watchChannel(s_.get(), ch);
    return true;
}

// Returns at once: the job waits in the promise until the stack replies through
// onDescriptionMade(), and poll() delivers the result.
void WebRtcPeer::createOffer() {
    if (!ok()) return;
    auto* job = new DescriptionJob{s_, "offer"};
    GstPromise* p = gst_promise_new_with_change_func(onDescriptionMade, job, freeJob);
    g_signal_emit_by_name(s_->webrtc, "create-offer", nullptr, p);
}

void WebRtcPeer::createAnswer() {
    if (!ok()) return;
    auto* job = new DescriptionJob{s_, "answer"};
    GstPromise* p = gst_promise_new_with_change_func(onDescriptionMade, job, freeJob);
    g_signal_emit_by_name(s_->webrtc, "create-answer", nullptr, p);
}

// True means that the text parsed and was handed on. No promise is passed, so a later refusal by
// the stack is not reported here.
bool WebRtcPeer::setLocalDescription(const std::string& type, const std::string& sdp) {
    if (!ok()) return false;
    GstWebRTCSessionDescription* d = parseDescription(type, sdp);
    if (!d) return false;
    {
        // Stored before the signal, because applying the description starts the gathering of
        // candidates, and onCandidateFound() looks up their mids in this text.
        std::lock_guard l(s_->m);
        s_->localSdp = sdp;
    }
    g_signal_emit_by_name(s_->webrtc, "set-local-description", d, nullptr);
    gst_webrtc_session_description_free(d);
    return true;
}

bool WebRtcPeer::setRemoteDescription(const std::string& type, const std::string& sdp) {
    if (!ok()) return false;
    GstWebRTCSessionDescription* d = parseDescription(type, sdp);
    if (!d) return false;
    g_signal_emit_by_name(s_->webrtc, "set-remote-description", d, nullptr);
    gst_webrtc_session_description_free(d);
    return true;
}

void WebRtcPeer::addIceCandidate(const IceCandidate& c) {
    if (!ok() || c.candidate.empty()) return;
    guint index = guint(c.mlineindex && *c.mlineindex >= 0 ? *c.mlineindex : 0);
    g_signal_emit_by_name(s_->webrtc, "add-ice-candidate", index, c.candidate.c_str());
}

bool WebRtcPeer::channelOpen() const {
    if (!ok() || !s_->channel) return false;
    GstWebRTCDataChannelState st = GST_WEBRTC_DATA_CHANNEL_STATE_CLOSED;
    g_object_get(s_->channel, "ready-state", &st, nullptr);
    return st == GST_WEBRTC_DATA_CHANNEL_STATE_OPEN;
}

// The bytes are copied into a GBytes, so the caller's buffer is free on return. When the stack
// refuses, only false comes back; the error's text is dropped.
bool WebRtcPeer::send(const Bytes& data) {
    if (!channelOpen()) return false;
    GBytes* b = g_bytes_new(data.data(), data.size());
    GError* err = nullptr;
    gboolean sent = gst_webrtc_data_channel_send_data_full(s_->channel, b, &err);
    g_bytes_unref(b);
    if (err) g_error_free(err);
    return sent;
}

// A second call does nothing. The mutex is held only for the hand-over of the channel, not while
// the pipeline stops: a handler waiting for it would keep the stack's threads from being joined.
void WebRtcPeer::close(bool letPeerKnow) {
    if (!s_ || !s_->webrtc || s_->closed) return;
    GstWebRTCDataChannel* ch = nullptr;
    {
        std::lock_guard l(s_->m);
        s_->closed = true;
        ch = s_->channel;
        s_->channel = nullptr;
    }
    if (ch) {
        // Disconnected before the channel closes, so our own close does not come back as a Close
        // event.
        g_signal_handlers_disconnect_by_data(ch, s_.get());
        gst_webrtc_data_channel_close(ch);
        // Let the channel's close reach the other side before the connection goes: a short, bounded wait.
        for (int i = 0; letPeerKnow && i < 60; ++i) {
            GstWebRTCDataChannelState st = GST_WEBRTC_DATA_CHANNEL_STATE_CLOSED;
            g_object_get(ch, "ready-state", &st, nullptr);
            if (st == GST_WEBRTC_DATA_CHANNEL_STATE_CLOSED) break;
            // At most 60 rounds of 5 ms, about 300 ms in all, and less as soon as the channel
            // reports closed.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    g_signal_handlers_disconnect_by_data(s_->webrtc, s_.get());
    // Stopping the pipeline joins the stack's threads, so no handler runs after this.
    gst_element_set_state(s_->pipeline, GST_STATE_NULL);
    if (ch) g_object_unref(ch);
    gst_object_unref(s_->pipeline);
    s_->pipeline = s_->webrtc = nullptr;
    std::lock_guard l(s_->m);
    // Events still queued are dropped, so no handler hears of them after close().
    s_->events.clear();
}

void WebRtcPeer::poll() {
    // A peer whose connection closes (the other side's close, or an abort of its association) closes no
    // channel here, and the stack tells the channels nothing; its DTLS transport's end says it.
    if (s_->webrtc && !s_->closed) {
        GstWebRTCSCTPTransport* t = nullptr;
        g_object_get(s_->webrtc, "sctp-transport", &t, nullptr);
        GstWebRTCDTLSTransport* d = nullptr;
        if (t) {
            g_object_get(t, "transport", &d, nullptr);
            gst_object_unref(t);
        }
        if (d) {
            GstWebRTCDTLSTransportState st = GST_WEBRTC_DTLS_TRANSPORT_STATE_NEW;
            g_object_get(d, "state", &st, nullptr);
            gst_object_unref(d);
            // An end counts only after a connected state was seen here: new, connected, closed
            // queues a Close, while closed without connected queues none. Later polls find the
            // same end again, and push() drops the repeats.
            if (st == GST_WEBRTC_DTLS_TRANSPORT_STATE_CONNECTED) s_->dtlsUp = true;
            else if (s_->dtlsUp && (st == GST_WEBRTC_DTLS_TRANSPORT_STATE_CLOSED || st == GST_WEBRTC_DTLS_TRANSPORT_STATE_FAILED))
                s_->push({State::Close, "", "", std::nullopt, {}});
        }
    }
    std::vector<State::Event> events;
    {
        std::lock_guard l(s_->m);
        // Swapping lets the handlers run without the mutex, so they may call back into the peer.
        // What arrives meanwhile waits for the next poll.
        events.swap(s_->events);
    }
    // A handler may close this peer (or destroy it): keep the state and stop once it is closed.
    auto keep = s_;
    for (auto& e : events) {
        if (keep->closed) break;
        switch (e.kind) {
            case State::Description:
                if (onDescription) onDescription(e.a, e.b);
                break;
            case State::Candidate:
                if (onIceCandidate) onIceCandidate(IceCandidate{e.a, e.b, e.index});
                break;
            case State::Channel:
                if (onChannel) onChannel(e.a);
                break;
            case State::Open:
                if (onOpen) onOpen();
                break;
            case State::Close:
                if (onClose) onClose();
                break;
            case State::Message:
                if (onMessage) onMessage(e.data);
                break;
            case State::Error:
                if (onError) onError(e.a);
                break;
        }
        if (keep.use_count() == 1) break;  // the peer was destroyed by a handler
    }
}

// Spaces are dropped wherever they stand and empty entries skipped: "a:1, ,b:2" gives "a:1" and
// "b:2".
std::vector<std::string> stunServersFromSetting(const std::vector<std::string>& defaults) {
    const char* v = std::getenv("VANTOR_STUN");
    if (!v) return defaults;
    std::vector<std::string> out;
    std::string cur;
    for (const char* p = v;; ++p) {
        // The terminating zero ends an entry just as a comma does, so the last one is stored
        // before the loop stops.
        if (*p == ',' || *p == '\0') {
            if (!cur.empty()) out.push_back(cur);
            cur.clear();
            if (*p == '\0') break;
        } else if (*p != ' ') {
            cur += *p;
        }
    }
    return out;
}

}  // namespace eng::net
