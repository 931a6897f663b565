// The bridge script as the page runs it: in JavaScriptCore, the engine of the web view, without a window.
// A stand-in for the web view's message handler answers invoke; events arrive through the same delivery
// scripts the backend runs on the page.

#include <glib.h>
#include <gtest/gtest.h>
#include <jsc/jsc.h>

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "shell/bridge_protocol.hpp"
#include "support/gref.hpp"

namespace veltrana::shell {
namespace {

using nlohmann::ordered_json;

// What the web view offers the bridge before the page's scripts run: window and its message handler,
// which records each posted message. reportError records what the bridge reports.
constexpr std::string_view page_setup = R"JS(
  globalThis.window = globalThis;
  var posted = [];
  var reported = [];
  var reportError = (error) => { reported.push(String(error)); };
  window.webkit = { messageHandlers: { veltrana: { postMessage: (message) => {
    posted.push(message);
    return Promise.resolve('{"ok":true,"value":null}');
  } } } };
)JS";

class Page : public ::testing::Test {
 protected:
  void SetUp() override {
    run(page_setup);
    run(bridge_script());
  }

  // Runs a script on the page; a script that throws fails the test with the page's message.
  ordered_json run(std::string_view script) {
    g_autoptr(JSCValue) value =
        jsc_context_evaluate(context_.get(), script.data(), static_cast<gssize>(script.size()));
    if (JSCException* exception = jsc_context_get_exception(context_.get())) {
      g_autofree char* report = jsc_exception_report(exception);
      ADD_FAILURE() << report << "\nin: " << script;
      jsc_context_clear_exception(context_.get());
      return nullptr;
    }
    if (jsc_value_is_undefined(value)) return nullptr;
    g_autofree char* json = jsc_value_to_json(value, 0);
    return json == nullptr ? ordered_json(nullptr) : ordered_json::parse(json);  // a function has no JSON
  }

  // A script that must throw; answers the page's message.
  std::string run_refused(std::string_view script) {
    g_autoptr(JSCValue) value =
        jsc_context_evaluate(context_.get(), script.data(), static_cast<gssize>(script.size()));
    JSCException* exception = jsc_context_get_exception(context_.get());
    if (exception == nullptr) return "";
    std::string message = jsc_exception_get_message(exception);
    jsc_context_clear_exception(context_.get());
    return message;
  }

  void deliver(std::string_view name, const ordered_json& payload) {
    run(event_delivery_script(name, payload));
  }

  // Registers a handler that records what it receives in received[<name as given>]; `as` names the
  // variable that keeps its unsubscribe function.
  void listen(std::string_view name, std::string_view as) {
    const std::string key = ordered_json(std::string(name)).dump();
    run("var received = globalThis.received || (globalThis.received = Object.create(null)); var " +
        std::string(as) + " = window.__VELTRANA_BRIDGE__.listen(" + key + ", (payload) => { (received[" +
        key + "] = received[" + key + "] || []).push(payload); });");
  }

  ordered_json received(std::string_view name) {
    return run("(globalThis.received || {})[" + ordered_json(std::string(name)).dump() + "] || []");
  }

  GRef<JSCContext> context_{jsc_context_new()};
};

TEST_F(Page, HandlersOfTheNameReceiveThePayloadAndOthersDoNot) {
  listen("device-drives-changed", "first");
  listen("device-drives-changed", "second");
  listen("something-else", "third");
  deliver("device-drives-changed", {{"deviceId", "r7350"}});
  deliver("device-drives-changed", {{"deviceId", "r7350"}, {"n", 2}});
  const ordered_json expected = ordered_json::parse(R"([{"deviceId":"r7350"},{"deviceId":"r7350","n":2}])");
  // Both handlers pushed into the one list, in turn: each event reached each handler once.
  EXPECT_EQ(received("device-drives-changed"),
            ordered_json::array({expected[0], expected[0], expected[1], expected[1]}));
  EXPECT_EQ(received("something-else"), ordered_json::array());
}

// Names and payloads that would break out of a script pasted together from raw text, or change what the
// page receives, arrive as they were sent.
TEST_F(Page, HostileNamesAndPayloadsArriveAsSent) {
  const std::string names[] = {"');throw 1;('",
                               "\");throw 1;(\"",
                               "`${globalThis.broken = 1}`",
                               "back\\slash",
                               "line\nbreak\r",
                               "sep\u2028ara\u2029tor",
                               "</script><script>throw 1</script>",
                               std::string("nul\0inside", 10),
                               "__proto__",
                               "constructor",
                               "hasOwnProperty",
                               "",
                               "ünï 日本 😀"};
  const ordered_json payloads[] = {
      ordered_json::parse(R"({"__proto__":{"polluted":true},"deviceId":"r7350"})"),
      ordered_json("'); throw 1; ('\u2028\"\\"),
      ordered_json::parse(R"([null,true,1.5,-3,"x",{"constructor":{"prototype":{"polluted":true}}}])"),
      ordered_json(nullptr),
      ordered_json(std::string("nul\0x", 5)),
  };
  for (const std::string& name : names) {
    const std::string variable = "stop";
    listen(name, variable);
    for (const ordered_json& payload : payloads) {
      const std::string script = event_delivery_script(name, payload);
      for (const char c : script) {
        ASSERT_TRUE(c >= 0x20 && c < 0x7f) << "not plain printable ASCII: " << script;
      }
      run(script);
    }
    ordered_json expected = ordered_json::array();
    for (const ordered_json& payload : payloads) expected.push_back(payload);
    EXPECT_EQ(received(name), expected) << name;
    run("stop()");
  }
  EXPECT_EQ(run("typeof globalThis.broken"), "undefined");
  EXPECT_EQ(run("({}).polluted === undefined && Object.prototype.polluted === undefined"), true);
  // The "__proto__" key of a payload stays a key of that payload.
  listen("proto", "keep");
  deliver("proto", ordered_json::parse(R"({"__proto__":{"polluted":true}})"));
  EXPECT_EQ(run("Object.keys(received.proto[0]).join() + ':' + (Object.getPrototypeOf(received.proto[0]) === "
                "Object.prototype)"),
            "__proto__:true");
}

TEST_F(Page, BytesThatAreNotUtf8DoNotStopTheEvent) {
  listen("name-\xEF\xBF\xBD", "stop");
  deliver("name-\xFF", ordered_json("value-\xFE"));
  EXPECT_EQ(received("name-\xEF\xBF\xBD"), ordered_json::array({"value-\xEF\xBF\xBD"}));
}

TEST_F(Page, AHandlerThatThrowsIsReportedAndTheOthersStillRun) {
  run(R"(window.__VELTRANA_BRIDGE__.listen('changed', () => { throw new Error('first failed'); });)");
  listen("changed", "second");
  run(R"(window.__VELTRANA_BRIDGE__.listen('changed', () => { throw 'third failed'; });)");
  listen("changed", "fourth");
  deliver("changed", 1);
  EXPECT_EQ(received("changed"), ordered_json::array({1, 1}));
  EXPECT_EQ(run("reported"), ordered_json::parse(R"(["Error: first failed","third failed"])"));
}

TEST_F(Page, EachUnsubscribeRemovesItsOwnRegistrationOnce) {
  // The same handler twice: two registrations, each removed by its own function.
  run(R"(var calls = 0; const count = () => { calls += 1; };
         var one = window.__VELTRANA_BRIDGE__.listen('changed', count);
         var two = window.__VELTRANA_BRIDGE__.listen('changed', count);)");
  deliver("changed", nullptr);
  EXPECT_EQ(run("calls"), 2);
  run("one(); one();");  // a second call of the same function removes nothing more
  deliver("changed", nullptr);
  EXPECT_EQ(run("calls"), 3);
  run("two();");
  deliver("changed", nullptr);
  EXPECT_EQ(run("calls"), 3);
  // Listening again after every handler went works as the first time.
  run("var three = window.__VELTRANA_BRIDGE__.listen('changed', count); one(); two();");
  deliver("changed", nullptr);
  EXPECT_EQ(run("calls"), 4);
}

TEST_F(Page, HandlersAreThoseListeningWhenTheEventArrives) {
  // The first handler removes the second and adds a third: the second is not called for this event, the
  // third only from the next.
  run(R"(var order = [];
         var removeSecond;
         window.__VELTRANA_BRIDGE__.listen('changed', (n) => {
           order.push('first ' + n);
           if (n === 1) {
             removeSecond();
             window.__VELTRANA_BRIDGE__.listen('changed', (m) => { order.push('third ' + m); });
           }
         });
         removeSecond = window.__VELTRANA_BRIDGE__.listen('changed', (n) => { order.push('second ' + n); });)");
  deliver("changed", 1);
  deliver("changed", 2);
  EXPECT_EQ(run("order"), ordered_json::parse(R"(["first 1","first 2","third 2"])"));
}

TEST_F(Page, AnEventWithoutListenersIsDropped) {
  deliver("nobody-listens", {{"deviceId", "r7350"}});
  listen("changed", "stop");
  run("stop()");
  deliver("changed", 1);
  EXPECT_EQ(received("changed"), ordered_json::array());
  EXPECT_EQ(run("reported"), ordered_json::array());
}

TEST(PageWithoutBridge, AnEventBeforeTheBridgeIsDropped) {
  g_autoptr(JSCContext) context = jsc_context_new();
  g_autoptr(JSCValue) page = jsc_context_evaluate(context, "globalThis.window = globalThis;", -1);
  const std::string script = event_delivery_script("changed", 1);
  g_autoptr(JSCValue) value = jsc_context_evaluate(context, script.c_str(), -1);
  EXPECT_EQ(jsc_context_get_exception(context), nullptr);
}

TEST_F(Page, ThePageCannotReplaceTheBridgeOrItsDelivery) {
  EXPECT_EQ(run("Object.isFrozen(window.__VELTRANA_BRIDGE__)"), true);
  run(R"(window.__VELTRANA_DELIVER_EVENT__ = () => { globalThis.hijacked = true; };
         window.__VELTRANA_BRIDGE__.listen = () => { globalThis.hijacked = true; };)");
  listen("changed", "stop");
  deliver("changed", 1);
  EXPECT_EQ(received("changed"), ordered_json::array({1}));
  EXPECT_EQ(run("typeof globalThis.hijacked"), "undefined");
}

TEST_F(Page, ListenWantsAFunction) {
  for (const char* handler : {"undefined", "null", "'name'", "{}"}) {
    EXPECT_NE(run_refused(std::string("window.__VELTRANA_BRIDGE__.listen('changed', ") + handler + ")"), "")
        << handler;
  }
}

TEST_F(Page, InvokeStillPostsOneMessagePerCall) {
  run(R"(window.__VELTRANA_BRIDGE__.invoke('list_device_drives', { deviceId: 'r7350' });)");
  EXPECT_EQ(run("posted"),
            ordered_json::array({R"({"command":"list_device_drives","args":{"deviceId":"r7350"}})"}));
}

}  // namespace
}  // namespace veltrana::shell
