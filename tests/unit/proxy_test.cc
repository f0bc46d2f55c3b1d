// One proxy answer for the engine and the channel list: the session's
// settings as read, the rule chosen from them, and automatic configuration
// scripts, hostile ones included.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <chrono>
#include <map>
#include <string>

#include "channel/proxy_rule.h"
#include "env/sign_in.h"
#include "platform/sign_in_dialog.h"
#include "platform/desktop_proxy.h"
#include "platform/proxy_script.h"

namespace {

using platform::DesktopProxy;

platform::EnvironmentLookup Environment(std::map<std::string, std::string> values) {
  return [values](const char* name) {
    const auto found = values.find(name);
    return found == values.end() ? std::string() : found->second;
  };
}

std::shared_ptr<engine::CommandLine> Switches(std::vector<const char*> args) {
  args.insert(args.begin(), "veltrocrm");
  return engine::CommandLine::CreateFromArgv(static_cast<int>(args.size()), args.data());
}

TEST(DesktopProxy, TheEnvironment) {
  DesktopProxy proxy = platform::DesktopProxyFromEnvironment(
      Environment({{"http_proxy", "http://alice:s3cret@proxy.corp:3128/"}, {"HTTPS_PROXY", "secure.corp:8443"},
                   {"no_proxy", "localhost, .intra.corp,10.0.0.0/8"}}));
  EXPECT_EQ(proxy.kind, DesktopProxy::Kind::kServers);
  EXPECT_EQ(proxy.servers, "http=proxy.corp:3128;https=secure.corp:8443") << "no password goes to the engine's list";
  EXPECT_EQ(proxy.bypass, (std::vector<std::string>{"localhost", "*.localhost", "intra.corp", "*.intra.corp",
                                                     "10.0.0.0/8"}));

  proxy = platform::DesktopProxyFromEnvironment(Environment({{"all_proxy", "socks5://s.corp:1080"}}));
  EXPECT_EQ(proxy.servers, "socks=socks5://s.corp:1080");

  proxy = platform::DesktopProxyFromEnvironment(
      Environment({{"http_proxy", "proxy.corp:3128"}, {"https_proxy", "proxy.corp:3128"}, {"no_proxy", "*"}}));
  EXPECT_EQ(proxy.kind, DesktopProxy::Kind::kNone) << "no_proxy=* sends everything direct";
  EXPECT_EQ(proxy.source, "environment no_proxy=*");

  proxy = platform::DesktopProxyFromEnvironment(
      Environment({{"auto_proxy", "http://wpad.corp/proxy.pac"}, {"http_proxy", "proxy.corp:3128"}}));
  EXPECT_EQ(proxy.kind, DesktopProxy::Kind::kScript);
  EXPECT_EQ(proxy.script_url, "http://wpad.corp/proxy.pac");

  EXPECT_EQ(platform::DesktopProxyFromEnvironment(Environment({})).kind, DesktopProxy::Kind::kNone);
}

TEST(DesktopProxy, GnomeAndKdeSettings) {
  platform::GnomeProxySettings gnome;
  gnome.mode = "manual";
  gnome.servers = {{"http", {"proxy.corp", 3128}}, {"https", {"proxy.corp", 3129}}, {"socks", {"", 0}}};
  gnome.ignore_hosts = {"localhost", "127.0.0.0/8", "*.intra.corp"};
  DesktopProxy proxy = platform::DesktopProxyFromGnome(gnome);
  EXPECT_EQ(proxy.kind, DesktopProxy::Kind::kServers);
  EXPECT_EQ(proxy.servers, "http=proxy.corp:3128;https=proxy.corp:3129");
  EXPECT_EQ(proxy.source, "GNOME settings");
  EXPECT_EQ(proxy.bypass, (std::vector<std::string>{"localhost", "*.localhost", "127.0.0.0/8", "intra.corp",
                                                     "*.intra.corp"}));
  gnome.servers["http"].second = 70000;
  gnome.servers["https"].first = "";
  EXPECT_EQ(platform::DesktopProxyFromGnome(gnome).kind, DesktopProxy::Kind::kNone) << "no usable server";

  gnome.mode = "auto";
  gnome.autoconfig_url = "http://wpad.corp/proxy.pac";
  proxy = platform::DesktopProxyFromGnome(gnome);
  EXPECT_EQ(proxy.kind, DesktopProxy::Kind::kScript);
  EXPECT_EQ(proxy.script_url, "http://wpad.corp/proxy.pac");
  gnome.mode = "none";
  EXPECT_EQ(platform::DesktopProxyFromGnome(gnome).kind, DesktopProxy::Kind::kNone);

  proxy = platform::DesktopProxyFromKde(
      "[Other]\nProxyType=2\n[Proxy Settings]\nProxyType=1\nhttpProxy=http://proxy.corp 3128\n"
      "httpsProxy=http://proxy.corp:3129\nsocksProxy=\nNoProxyFor=.intra.corp,localhost\n");
  EXPECT_EQ(proxy.servers, "http=proxy.corp:3128;https=proxy.corp:3129");
  EXPECT_EQ(proxy.bypass.front(), "intra.corp");
  proxy = platform::DesktopProxyFromKde("[Proxy Settings]\nProxyType=2\nProxy Config Script=file:///etc/corp.pac\n");
  EXPECT_EQ(proxy.kind, DesktopProxy::Kind::kScript);
  EXPECT_EQ(proxy.script_url, "file:///etc/corp.pac");
  EXPECT_EQ(platform::DesktopProxyFromKde("[Proxy Settings]\nProxyType=0\n").kind, DesktopProxy::Kind::kNone);
}

// GNOME's settings as dconf keeps them, in a home of the test's own: read
// right, and the environment safe to change at once after, as the engine's
// set-up does (the settings' own threads once tripped over that at start).
TEST(DesktopProxy, GnomeSettingsReadWithoutThreadsLeftBehind) {
  QTemporaryDir home;
  ASSERT_TRUE(home.isValid());
  ASSERT_TRUE(QDir(home.path()).mkpath("keys") && QDir(home.path()).mkpath("config/dconf"));
  QFile keys(home.filePath("keys/proxy"));
  ASSERT_TRUE(keys.open(QIODevice::WriteOnly));
  keys.write("[system/proxy]\nmode='manual'\nignore-hosts=['corp.example']\n"
             "[system/proxy/http]\nhost='proxy.example'\nport=3128\n");
  keys.close();
  ASSERT_EQ(QProcess::execute("dconf", {"compile", home.filePath("config/dconf/user"), home.filePath("keys")}), 0);
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("XDG_CONFIG_HOME", home.filePath("config"));
  environment.insert("XDG_CURRENT_DESKTOP", "GNOME");
  for (const char* name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY",
                           "no_proxy", "NO_PROXY", "auto_proxy"})
    environment.remove(name);
  int right = 0;
  for (int round = 0; round < 100; ++round) {
    QProcess probe;
    probe.setProcessEnvironment(environment);
    probe.start(PROXY_ENV_PROBE, {});
    ASSERT_TRUE(probe.waitForFinished(30000)) << "round " << round;
    ASSERT_EQ(probe.exitStatus(), QProcess::NormalExit) << "round " << round;
    ASSERT_EQ(probe.exitCode(), 0) << "round " << round;
    right += probe.readAllStandardOutput().trimmed() == "http=proxy.example:3128";
  }
  EXPECT_EQ(right, 100);
}

TEST(ProxyRule, SwitchesWinOverTheSessionAndReplaceWhatTheEngineReads) {
  DesktopProxy desktop{DesktopProxy::Kind::kServers, "http=desk:1", {"*.intra"}, "", "GNOME settings"};
  using Mode = channel::ProxyRule::Mode;

  channel::ProxyRule rule = channel::ChooseProxyRule(*Switches({}), desktop);
  EXPECT_EQ(rule.mode, Mode::kServer);
  EXPECT_EQ(channel::DescribeProxyRule(rule), "proxy: http=desk:1 except *.intra (from GNOME settings)");
  auto engine_switches = Switches({"--proxy-pac-url=http://old/x.pac"});
  channel::WriteProxySwitches(rule, *engine_switches);
  EXPECT_EQ(engine_switches->GetSwitchValue("proxy-server"), "http=desk:1");
  EXPECT_EQ(engine_switches->GetSwitchValue("proxy-bypass-list"), "*.intra");
  EXPECT_FALSE(engine_switches->HasSwitch("proxy-pac-url"));

  rule = channel::ChooseProxyRule(*Switches({"--no-proxy-server", "--proxy-server=p:1"}), desktop);
  EXPECT_EQ(rule.mode, Mode::kDirect);
  engine_switches = Switches({"--proxy-server=p:1"});
  channel::WriteProxySwitches(rule, *engine_switches);
  EXPECT_TRUE(engine_switches->HasSwitch("no-proxy-server"));
  EXPECT_FALSE(engine_switches->HasSwitch("proxy-server"));

  rule = channel::ChooseProxyRule(*Switches({"--proxy-server=http://bob:pw@p.corp:8080"}), desktop);
  EXPECT_EQ(channel::DescribeProxyRule(rule), "proxy: http://p.corp:8080 (from switch --proxy-server)");
  rule = channel::ChooseProxyRule(*Switches({"--proxy-pac-url=http://wpad/p.pac"}), desktop);
  EXPECT_EQ(rule.mode, Mode::kScript);

  rule = channel::ChooseProxyRule(*Switches({}), DesktopProxy{});
  EXPECT_EQ(channel::DescribeProxyRule(rule), "proxy: direct (from no proxy in the session's settings)");
}

TEST(ProxyRule, APasswordInTheAddressGoesToTheSignInStoreOnly) {
  env::ForgetSessionCredentialsForTesting();
  int asked = 0;
  platform::SetSignInAnswererForTesting([&asked](const platform::SignInRequest&) {
    ++asked;
    return std::nullopt;
  });
  channel::ProxyRule rule{channel::ProxyRule::Mode::kServer,
                          "http=http://alice%40corp:s3cr%3Bt@p.corp:3128;https=bob:pw@s.corp:443", {}, "", "policy"};
  channel::MoveProxyCredentialsToSignIn(rule);
  EXPECT_EQ(rule.servers, "http=http://p.corp:3128;https=s.corp:443");
  auto engine_switches = Switches({});
  channel::WriteProxySwitches(rule, *engine_switches);
  EXPECT_EQ(engine_switches->GetSwitchValue("proxy-server").find("s3cr"), std::string::npos);

  const env::SignInPlace proxy{true, "p.corp", "Corp Proxy HQ"};
  EXPECT_EQ(env::CredentialsFor(proxy, std::nullopt), (env::Credentials{"alice@corp", "s3cr;t"}));
  EXPECT_EQ(env::CredentialsFor({true, "s.corp", "any realm"}, std::nullopt), (env::Credentials{"bob", "pw"}));
  EXPECT_EQ(asked, 0) << "given credentials are used before anyone is asked";
  EXPECT_EQ(env::CredentialsFor(proxy, env::Credentials{"alice@corp", "s3cr;t"}), std::nullopt);
  EXPECT_EQ(asked, 1) << "refused, the user is asked";
  EXPECT_EQ(env::CredentialsFor({false, "p.corp", "Corp Proxy HQ"}, std::nullopt), std::nullopt)
      << "a site of that name gets nothing of the proxy's";
  platform::SetSignInAnswererForTesting(nullptr);
  env::ForgetSessionCredentialsForTesting();
}

TEST(ProxyRule, WhichProxyForAnAddress) {
  using channel::ProxyFromServerList;
  const std::string url = "http://channels.example/list";
  EXPECT_EQ(ProxyFromServerList("proxy.example:3128", url), "http://proxy.example:3128");
  EXPECT_EQ(ProxyFromServerList("https=secure:443; http=plain:80", url), "http://plain:80");
  EXPECT_EQ(ProxyFromServerList("https=secure:443;fallback:81", url), "http://fallback:81");
  EXPECT_EQ(ProxyFromServerList("https=secure:443", url), "") << "no entry for http: direct";
  EXPECT_EQ(ProxyFromServerList("https=secure:443;socks=socks5://s:1080", url), "socks5h://s:1080");
  EXPECT_EQ(ProxyFromServerList("socks=s:1080", url), "socks4://s:1080");
  EXPECT_EQ(ProxyFromServerList("http=direct://", url), "");
  EXPECT_EQ(channel::ProxyHostOf("http://user:pw@proxy.example:3128/"), "proxy.example");
  EXPECT_EQ(channel::ProxyHostOf("http://[::1]:3128"), "[::1]");

  const std::vector<std::string> bypass = {"localhost", "*.intra.corp", "10.0.0.0/8", "<local>", "exact.corp:8080"};
  for (const char* host : {"localhost", "a.intra.corp", "A.Intra.Corp", "10.1.2.3", "printer", "exact.corp"})
    EXPECT_TRUE(channel::BypassesProxy(bypass, host)) << host;
  for (const char* host : {"intra.corp", "xintra.corp", "11.1.2.3", "channels.example", "a.exact.corp"})
    EXPECT_FALSE(channel::BypassesProxy(bypass, host)) << host;
  EXPECT_FALSE(channel::BypassesProxy({"10.0.0.0/40", "10.0.0.0/", "10.0.0.0/x"}, "10.0.0.1"));

  channel::ProxyRule rule{channel::ProxyRule::Mode::kServer, "p:1", {"*.example"}, "", "test"};
  EXPECT_EQ(channel::ProxyFor(rule, url, nullptr), "") << "the bypass list holds for the channel list too";
  rule.bypass.clear();
  EXPECT_EQ(channel::ProxyFor(rule, url, nullptr), "http://p:1");

  rule = {channel::ProxyRule::Mode::kScript, "", {}, "http://wpad/p.pac", "test"};
  std::string asked;
  const auto script = [&asked](const std::string& address) -> std::optional<std::string> {
    asked = address;
    return "PROXY pac.corp:3128; DIRECT";
  };
  EXPECT_EQ(channel::ProxyFor(rule, url, script), "http://pac.corp:3128");
  EXPECT_EQ(asked, url);
  EXPECT_EQ(channel::ProxyFor(rule, url, [](const std::string&) { return std::nullopt; }), "")
      << "a script that fails means direct, as in the engine";
}

TEST(ProxyRule, ScriptAnswers) {
  const struct {
    const char* answer;
    std::optional<std::string> proxy;
  } cases[] = {
      {"DIRECT", ""},
      {"PROXY a.corp:3128; DIRECT", "http://a.corp:3128"},
      {"  proxy   a.corp:3128  ", "http://a.corp:3128"},
      {"HTTPS s.corp:443", "https://s.corp:443"},
      {"SOCKS5 s.corp:1080", "socks5h://s.corp:1080"},
      {"SOCKS s.corp:1080", "socks4://s.corp:1080"},
      {"PROXY bad@host:1; PROXY good:2", "http://good:2"},
      {"PROXY a b; PROXY", std::nullopt},
      {"FTP x:1", std::nullopt},
      {"", std::nullopt},
      {"\x01\x02garbage", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(channel::ProxyFromScriptAnswer(c.answer), c.proxy) << c.answer;
}

// The JavaScript engine wants an application object, as the client has.
class ProxyScript : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { application_ = new QCoreApplication(argc_, argv_); }
  static void TearDownTestSuite() { delete application_; }

 private:
  static inline int argc_ = 1;
  static inline char name_[] = "veltro_unit_tests";
  static inline char* argv_[] = {name_, nullptr};
  static inline QCoreApplication* application_ = nullptr;
};

TEST_F(ProxyScript, RunsTheScriptWithTheUsualHelpers) {
  std::string problem;
  const std::string script = R"JS(
    function FindProxyForURL(url, host) {
      if (isPlainHostName(host) || dnsDomainIs(host, ".intra.corp")) return "DIRECT";
      if (shExpMatch(url, "http://*.example/list*")) return "PROXY list.corp:3128";
      if (isInNet(host, "10.0.0.0", "255.0.0.0")) return "PROXY ten.corp:1";
      if (isInNet(dnsResolve("localhost"), "127.0.0.0", "255.0.0.0") && myIpAddress()) return "PROXY other.corp:8080";
      return "DIRECT";
    })JS";
  const auto run = [&](const std::string& url, const std::string& host) {
    return platform::RunProxyScript(script, url, host, std::chrono::milliseconds(5000), problem).value_or("(failed)");
  };
  EXPECT_EQ(run("http://printer/", "printer"), "DIRECT");
  EXPECT_EQ(run("http://a.intra.corp/", "a.intra.corp"), "DIRECT");
  EXPECT_EQ(run("http://channels.example/list?app=8", "channels.example"), "PROXY list.corp:3128");
  EXPECT_EQ(run("http://10.2.3.4/", "10.2.3.4"), "PROXY ten.corp:1");
  EXPECT_EQ(run("http://crm.example/", "crm.example"), "PROXY other.corp:8080");
  EXPECT_EQ(problem, "");
}

TEST_F(ProxyScript, AHostileScriptGetsNoAnswerAndNoHang) {
  const struct {
    const char* name;
    std::string script;
    const char* problem_starts;
  } cases[] = {
      {"loops for ever", "function FindProxyForURL(u, h) { for (;;) {} }", "ran longer than"},
      {"loops at load", "while (true) {}", "ran longer than"},
      {"resolves in a loop",
       "function FindProxyForURL(u, h) { for (;;) dnsResolve('localhost'); }",
       "ran longer than"},
      {"throws", "function FindProxyForURL(u, h) { throw new Error('no'); }", "failed: Error: no"},
      {"does not compile", "function FindProxyForURL(u, h) { return ", "failed:"},
      {"has no function", "var x = 1;", "no FindProxyForURL"},
      {"answers a number", "function FindProxyForURL(u, h) { return 42; }", "gave no text"},
      {"is huge", "//" + std::string(platform::kMaxProxyScriptBytes, 'x'), "larger than"},
  };
  for (const auto& c : cases) {
    std::string problem;
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(platform::RunProxyScript(c.script, "http://a.example/", "a.example", std::chrono::milliseconds(300),
                                       problem),
              std::nullopt)
        << c.name;
    EXPECT_EQ(problem.rfind(c.problem_starts, 0), 0u) << c.name << ": " << problem;
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30)) << c.name << " was not stopped";
  }
}

}  // namespace
