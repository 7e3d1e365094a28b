#pragma once
// Table-driven checks of feature calls against the stand-in server: what one
// call puts on the wire (method, target, body bytes, headers), and what a
// scripted reply turns into (a result, an APIError, a decoding failure).
#include <fstream>
#include <iterator>
#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "APIClient/PathSegment.hpp"
#include "ClientFixture.hpp"
#include "Sync/JSONCoding.hpp"

namespace brevanto::testing {

using Call = std::function<void(const SyncAPIClient&)>;

// The real transport, keeping a copy of every request exactly as the client
// hands it over (the stand-in's form parser keeps no raw multipart body).
class RecordingTransport : public HTTPTransport {
public:
    explicit RecordingTransport(std::shared_ptr<HTTPTransport> inner) : inner_(std::move(inner)) {}
    HTTPResponse send(const HTTPRequest& request, std::stop_token stop) override {
        {
            std::lock_guard lock(mutex_);
            sent_.push_back(request);
        }
        return inner_->send(request, stop);
    }
    std::vector<HTTPRequest> sent() const {
        std::lock_guard lock(mutex_);
        return sent_;
    }

private:
    std::shared_ptr<HTTPTransport> inner_;
    mutable std::mutex mutex_;
    std::vector<HTTPRequest> sent_;
};

// The multipart body of a request and the boundary its Content-Type names.
struct SentForm {
    std::string boundary;
    std::string body;
};

// What a call must send. `target` is the path and query as sent
// ("/api/native/v1/invoices/a%2Fb/send?x=1"); `body` none means no body and no
// "Content-Type" at all; `contentType` is checked when given, "application/json"
// is assumed for a body otherwise.
struct WireCase {
    std::string name;
    Call call;
    std::string method;
    std::string target;
    std::optional<std::string> body;
    StandInReply reply = StandInReply::json(200, nlohmann::json::object());
    std::optional<std::string> contentType = std::nullopt;
};

// What a reply must turn into.
struct DecodingFails {};
struct Succeeds {};
using Outcome = std::variant<Succeeds, DecodingFails, SyncAPIClient::APIError>;

struct StatusCase {
    std::string name;
    Call call;
    std::string method;
    std::string path;  // as the server sees it, decoded and without query
    StandInReply reply;
    Outcome expected;
};

inline StandInReply refusal(int status, const std::string& message) {
    return StandInReply::json(status, {{"error", message}});
}
inline StandInReply status(int code, std::string body = "") {
    return StandInReply::text(code, std::move(body));
}

class FeatureCallTest : public ClientTest {
protected:
    TokenPair pair;
    std::shared_ptr<RecordingTransport> recorder = std::make_shared<RecordingTransport>(transport);
    void SetUp() override { pair = signIn(); }

    SyncAPIClient client(const std::string& deviceId = kDeviceId) {
        return SyncAPIClient(server.baseURL(), store, deviceId, recorder);
    }

    // The last form handed to the transport; its Content-Type must carry the
    // boundary with `prefix` and a 36-character UUID.
    SentForm lastForm(const std::string& prefix) {
        const auto all = recorder->sent();
        if (all.empty()) {
            ADD_FAILURE() << "nothing was sent";
            return {};
        }
        const auto& request = all.back();
        const std::string lead = "multipart/form-data; boundary=";
        const std::string contentType = request.headers.value("Content-Type").value_or("");
        EXPECT_EQ(contentType.rfind(lead + prefix, 0), 0u) << contentType;
        std::string body = request.body;
        if (const auto& streamed = request.streamedBody) {
            // The body as the transport sends it: head, the file from disk, tail.
            std::ifstream file(streamed->file, std::ios::binary);
            body = streamed->head + std::string(std::istreambuf_iterator<char>(file), {}) + streamed->tail;
        }
        SentForm form{contentType.substr(std::min(lead.size(), contentType.size())), body};
        EXPECT_EQ(form.boundary.size(), prefix.size() + 36) << form.boundary;
        return form;
    }

    // The path the server routes a target by: no query, percent-decoded.
    static std::string routePath(const std::string& target) {
        return URLs::percentDecode(target.substr(0, target.find('?')));
    }

    RecordedRequest lastRequest() {
        const auto all = server.requests();
        if (all.empty()) {
            ADD_FAILURE() << "no request reached the server";
            return {};
        }
        return all.back();
    }

    void expectWire(const std::vector<WireCase>& cases) {
        const auto c = client();
        for (const auto& wire : cases) {
            SCOPED_TRACE(wire.name);
            server.clearRequests();
            server.enqueue(wire.method, routePath(wire.target), wire.reply);
            try {
                wire.call(c);
            } catch (const DecodingError&) {
                // only the request is looked at here
            } catch (const std::exception& error) {
                ADD_FAILURE() << "the call failed: " << error.what();
            }
            const auto requests = server.requests();
            ASSERT_EQ(requests.size(), 1u);
            const auto& sent = requests.front();
            EXPECT_EQ(sent.method, wire.method);
            EXPECT_EQ(sent.target, wire.target);
            EXPECT_EQ(sent.header("Authorization"), bearer(pair));
            if (wire.body) {
                EXPECT_EQ(sent.body, *wire.body);
                EXPECT_EQ(sent.header("Content-Type"), wire.contentType.value_or("application/json"));
            } else {
                EXPECT_EQ(sent.body, "");
                EXPECT_EQ(sent.header("Content-Type"), std::nullopt);
            }
        }
    }

    void expectOutcomes(const std::vector<StatusCase>& cases) {
        const auto c = client();
        for (const auto& row : cases) {
            SCOPED_TRACE(row.name);
            server.enqueue(row.method, row.path, row.reply);
            std::optional<Outcome> got;
            try {
                row.call(c);
                got = Succeeds{};
            } catch (const SyncAPIClient::APIError& error) {
                got = error;
            } catch (const DecodingError&) {
                got = DecodingFails{};
            } catch (const std::exception& other) {
                ADD_FAILURE() << "unexpected failure: " << other.what();
                continue;
            }
            EXPECT_EQ(describe(*got), describe(row.expected));
        }
    }

    static std::string describe(const Outcome& outcome) {
        if (std::holds_alternative<Succeeds>(outcome)) return "success";
        if (std::holds_alternative<DecodingFails>(outcome)) return "decoding error";
        const auto& error = std::get<SyncAPIClient::APIError>(outcome);
        std::string text = error.what();
        if (error.errorCase() == SyncAPIClient::APIError::Case::rateLimited && !error.retryAfterSeconds()) {
            text += " without seconds";
        }
        return text;
    }
};

using APIError = SyncAPIClient::APIError;

}  // namespace brevanto::testing
