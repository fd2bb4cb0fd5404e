// The SIP line's two files of the user's: the account file (every key
// checked, so nothing reaches baresip unparsed) and baresip-config (an
// allow-list, so that no line opens a way in), each refusal naming a line
// by its number and never repeating what an unknown line says; and the
// line's trouble in words.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <string>
#include <utility>
#include <vector>

#include "base/sip_uri.h"
#include "sip/baresip_child.h"
#include "sip/sip_account.h"
#include "sip/sip_trouble.h"
#include "test_files.h"

namespace tavlik::sip {
namespace {

// What a file holds, given to the parser, and the account line it makes.
struct Accepted {
  // The whole file as one string, line ends included, since the parser has to cope with CR LF as
  // well as LF.
  std::string text;
  std::string line;  // BaresipAccountLine
  // Defaulted because only user_phone = yes fills it, with ";user=phone". These parameters are
  // checked apart from the account line, which stays the same with or without them.
  std::string dialParameters = "";
};

// Each text is parsed and the account then written out as baresip's line. The parts come in a
// fixed order whatever the order in the file: a transport given after the proxy still lands inside
// the address, ahead of everything else.
TEST(SipAccount, EachKeyIsCheckedAndMakesItsPartOfTheAccountLine) {
  // regint carries two keys: register = no makes it 0, otherwise it is register_interval, or 600
  // when that is not given. A sips: proxy is written as sip: with transport=tls, and a proxy's ;lr
  // is accepted but not passed on.
  const std::vector<Accepted> cases = {
      {"address = sip:alice@sip.example.net\n",
       "<sip:alice@sip.example.net>;answermode=manual;call_transfer=no;regint=600"},
      // Comments, blank lines, CR LF, blanks and tabs around the "=".
      {"# my provider\r\n\r\n  address\t=  sip:alice@sip.example.net:5070 \r\n"
       "user=alice-auth\npassword =  s3cr3t!\n",
       "<sip:alice@sip.example.net:5070>;answermode=manual;call_transfer=no;regint=600;"
       "auth_user=alice-auth;auth_pass=s3cr3t!"},
      {"address = sip:bob@127.0.0.1:5062\nregister = no\n",
       "<sip:bob@127.0.0.1:5062>;answermode=manual;call_transfer=no;regint=0"},
      {"address = sip:bob@[2001:db8::1]:5062\nregister = yes\n",
       "<sip:bob@[2001:db8::1]:5062>;answermode=manual;call_transfer=no;regint=600"},
      {"address = sip:+4930123%23@example.net\nregister_interval = 120\n",
       "<sip:+4930123%23@example.net>;answermode=manual;call_transfer=no;regint=120"},
      // The transport reaches the address and, quoted, the proxy.
      {"address = sip:alice@example.net\ntransport = tcp\nproxy = "
       "sip:proxy.example.net\n",
       "<sip:alice@example.net;transport=tcp>;answermode=manual;call_transfer=no;"
       "regint=600;"
       "outbound=\"sip:proxy.example.net;transport=tcp\""},
      // The proxy's own transport outweighs the account's.
      {"address = sip:alice@example.net\nproxy = sip:10.0.0.1:5071;lr;transport=tls\n"
       "transport = udp\n",
       "<sip:alice@example.net;transport=udp>;answermode=manual;call_transfer=no;"
       "regint=600;"
       "outbound=\"sip:10.0.0.1:5071;transport=tls\""},
      {"address = sip:alice@example.net\nproxy = sips:proxy.example.net\n",
       "<sip:alice@example.net>;answermode=manual;call_transfer=no;regint=600;"
       "outbound=\"sip:proxy.example.net;transport=tls\""},
      {"address = sip:alice@example.net\nproxy = sip:proxy.example.net:5060\n",
       "<sip:alice@example.net>;answermode=manual;call_transfer=no;regint=600;"
       "outbound=\"sip:proxy.example.net:5060\""},
      {"address = sip:alice@example.net\nuser_phone = yes\n",
       "<sip:alice@example.net>;answermode=manual;call_transfer=no;regint=600",
       ";user=phone"},
      {"address = sip:alice@example.net\nuser_phone = no\nregister_interval = 30\n",
       "<sip:alice@example.net>;answermode=manual;call_transfer=no;regint=30"},
  };
  for (const Accepted& c : cases) {
    SCOPED_TRACE(c.text);
    const AccountRead read = ParseSipAccount(c.text);
    // Stops the test here on a refusal, because the lines below dereference the account.
    ASSERT_TRUE(read.account) << read.problem;
    EXPECT_EQ(BaresipAccountLine(*read.account), c.line);
    EXPECT_EQ(DialParameters(*read.account), c.dialParameters);
  }
  // The proxy's transport is taken off its address and stored apart. That is what lets the account
  // line choose between it and the account's own transport when the outbound part is put together.
  const AccountRead read = ParseSipAccount(
      "address = sip:alice@sip.example.net\nproxy = sip:p.example.net;transport=tcp\n");
  ASSERT_TRUE(read.account);
  EXPECT_EQ(read.account->address, "sip:alice@sip.example.net");
  EXPECT_EQ(read.account->proxy, "sip:p.example.net");
  EXPECT_EQ(read.account->proxyTransport, "tcp");
  // Keys that the file leaves out must give the named defaults, so that the parser and other users
  // of these constants agree.
  EXPECT_EQ(read.account->registerInterval, kDefaultRegisterInterval);
  EXPECT_EQ(read.account->silenceTimeout, kDefaultSilenceTimeout);
  // The silence that ends a call is no part of the account line: it is
  // baresip's rtp_timeout.
  for (const auto& [value, seconds] : std::vector<std::pair<std::string, int>>{
           {"45", 45}, {"5", 5}, {"0", 0}, {"3600", 3600}}) {
    // 5 and 3600 are the ends of the accepted range, and 0 lies outside it as the value that
    // switches the timeout off.
    const AccountRead silence =
        ParseSipAccount("address = sip:a@example.net\nsilence_timeout = " + value + "\n");
    ASSERT_TRUE(silence.account) << silence.problem;
    EXPECT_EQ(silence.account->silenceTimeout, seconds);
    // The same line is expected for all four values; a silence setting that leaked into it would
    // show here.
    EXPECT_EQ(BaresipAccountLine(*silence.account),
              "<sip:a@example.net>;answermode=manual;call_transfer=no;regint=600");
  }
}

// A file refused: what the message says, and what it must never say.
struct Refused {
  std::string text;
  // Compared in full, so a change to the wording in the parser needs the same change in these
  // tables.
  std::string problem;  // the whole message
};

// The messages may name known keys such as password, but not a key the parser does not know, since
// that may be a secret typed in the wrong place. In such a case the line number is all the user
// gets.
TEST(SipAccount, ARefusalNamesTheLineByItsNumberAndRepeatsNoUnknownText) {
  const std::string address = "address = sip:a@example.net\n";
  const std::vector<Refused> cases = {
      {"", "it names no address"},
      {"password = hunter2\n", "it names no address"},
      // A password typed on the wrong side of "=" is not repeated.
      {address + "S3cretPW-h1 = x\n", "line 2 names no setting of an account"},
      {address + "# a comment\n\nS3cretPW-h1\n", "line 4 is no \"key = value\" line"},
      {"S3cretPW-h1 x\n" + address, "line 1 is no \"key = value\" line"},
      // A key given twice: both lines.
      {address + "password = hunter2\n\npassword = hunter3\n",
       "lines 2 and 4 both set password"},
      {address + "transport = tcp\n" + address, "lines 1 and 3 both set address"},
      {"address = alice@example.net\n",
       "line 1: the address is no SIP address such as sip:alice@sip.example.net"},
      {"address = sip:example.net\n",
       "line 1: the address is no SIP address such as sip:alice@sip.example.net"},
      {"address = sip:a@exa mple.net\n",
       "line 1: the address is no SIP address such as sip:alice@sip.example.net"},
      {"address = sip:a@example.net:99999\n",
       "line 1: the address is no SIP address such as sip:alice@sip.example.net"},
      {"address = sip:a@example.net?x=y\n",
       "line 1: the address is no SIP address such as sip:alice@sip.example.net"},
      {"address = sip:a\"b@example.net\n",
       "line 1: the address is no SIP address such as sip:alice@sip.example.net"},
      {"address = sip:a@example.net>;auth_pass=x\n",
       "line 1: the address is no SIP address such as sip:alice@sip.example.net"},
      {"address = sip:a:hunter2@example.net\n",
       "line 1: the address holds a password: give it as password = ... on its own line"},
      {"address = sip:a@example.net;transport=tcp\n",
       "line 1: the address holds parameters: give the transport as transport = tcp"},
      {"address = sips:a@example.net\n",
       "line 1: the address is sips:, which baresip 1.0.0 cannot reach: write sip: and "
       "transport = tls"},
      {address + "transport = sctp\n",
       "line 2: the transport is none of udp, tcp and tls"},
      {address + "register = maybe\n", "line 2: register is neither yes nor no"},
      {address + "user_phone = 1\n", "line 2: user_phone is neither yes nor no"},
      {address + "register_interval = 10\n",
       "line 2: register_interval is no number of seconds from 30 to 86400"},
      {address + "register_interval = 6OO\n",
       "line 2: register_interval is no number of seconds from 30 to 86400"},
      {address + "register_interval = 100000\n",
       "line 2: register_interval is no number of seconds from 30 to 86400"},
      {address + "silence_timeout = 2\n",
       "line 2: silence_timeout is no number of seconds from 5 to 3600 (or 0: never)"},
      {address + "silence_timeout = 30s\n",
       "line 2: silence_timeout is no number of seconds from 5 to 3600 (or 0: never)"},
      {address + "silence_timeout = 4000\n",
       "line 2: silence_timeout is no number of seconds from 5 to 3600 (or 0: never)"},
      {address + "proxy = proxy.example.net\n",
       "line 2: the proxy is no SIP address such as sip:proxy.example.net:5060"},
      {address + "proxy = sip:bob@proxy.example.net\n",
       "line 2: the proxy is no SIP address such as sip:proxy.example.net:5060"},
      {address + "proxy = sip:proxy.example.net;maddr=10.0.0.1\n",
       "line 2: the proxy holds a parameter other than ;transport=udp, tcp or tls and "
       ";lr"},
      {address + "proxy = sip:proxy.example.net;transport=sctp\n",
       "line 2: the proxy holds a parameter other than ;transport=udp, tcp or tls and "
       ";lr"},
      {address + "proxy = sips:proxy.example.net;transport=udp\n",
       "line 2: the proxy holds a parameter other than ;transport=udp, tcp or tls and "
       ";lr"},
      {address + "password = two words\n",
       "line 2: the password holds a blank or one of ; \" < > \\, which the SIP line "
       "cannot pass on"},
      {address + "password = a;b\n",
       "line 2: the password holds a blank or one of ; \" < > \\, which the SIP line "
       "cannot pass on"},
      {address + "user = a\"b\n",
       "line 2: the user holds a blank or one of ; \" < > \\, which the SIP line cannot "
       "pass on"},
      {address + "password = " + std::string(1000, 'x') + "\n",
       "its values are too long together for baresip"},
  };
  for (const Refused& c : cases) {
    SCOPED_TRACE(c.text);
    const AccountRead read = ParseSipAccount(c.text);
    // A refusal leaves no half-filled account behind; callers can go by the account alone and read
    // the problem for the reason.
    EXPECT_FALSE(read.account);
    EXPECT_EQ(read.problem, c.problem);
    // Pieces of the secrets used in the table. "hunter" covers both hunter2 and hunter3, and
    // "S3cret" the text given once as a key and once as a bare line.
    for (const char* secret : {"hunter", "S3cret", "two words", "a;b"})
      EXPECT_EQ(read.problem.find(secret), std::string::npos) << read.problem;
  }
}

// The file holds a password, so its mode is checked before its content counts: the text is valid
// throughout the loop, and only the mode decides.
TEST(SipAccount, AFileOthersMayReadIsRefused) {
  testing::ScratchDir dir;
  dir.Write("sip-account", "address = sip:alice@example.net\npassword = hunter2\n");
  const std::string path = (dir.path() / "sip-account").string();
  // Group and others are tested apart as well as together: 0640 opens the file to the group only,
  // 0604 to others only.
  for (const mode_t mode : {0644, 0640, 0604, 0660}) {
    // Set by chmod and not left to the file's creation, where the umask could take away the very
    // bits under test.
    ASSERT_EQ(chmod(path.c_str(), mode), 0);
    const AccountRead read = ReadSipAccount(path);
    EXPECT_FALSE(read.account) << std::oct << mode;
    EXPECT_NE(read.problem.find("may be read by others"), std::string::npos)
        << read.problem;
  }
  // The same file with the same content is accepted once only its owner can read it, which shows
  // that the refusals above came from the mode.
  ASSERT_EQ(chmod(path.c_str(), 0600), 0);
  const AccountRead read = ReadSipAccount(path);
  ASSERT_TRUE(read.account) << read.problem;
  EXPECT_EQ(read.account->password, "hunter2");
  // A file that is not there gives no account either; it is not read as an empty one with
  // defaults.
  EXPECT_FALSE(ReadSipAccount((dir.path() / "missing").string()).account);
  // The problem names the file and the line, never the line's text.
  dir.Write("sip-account", "address = sip:alice@example.net\nhunter2\n");
  // Set again after writing, so that the refusal below can only come from the parser and not from
  // the mode.
  ASSERT_EQ(chmod(path.c_str(), 0600), 0);
  // ReadSipAccount puts the path and a colon before the parser's message, which by itself knows
  // only line numbers.
  EXPECT_EQ(ReadSipAccount(path).problem, path + ": line 2 is no \"key = value\" line");
}

// A FIFO (nobody writing it) or a device is refused at once: the open does
// not wait for a writer, and nothing is read from it.
TEST(SipAccount, AFileThatIsNoRegularFileIsRefusedWithoutWaiting) {
  testing::ScratchDir dir;
  const std::string fifo = (dir.path() / "sip-account").string();
  // Mode 0600 would pass the check on readers, so the refusal has to come from the kind of file.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& path : {fifo, std::string("/dev/zero")}) {
    SCOPED_TRACE(path);
    // The read runs on a thread of its own, so that an open that blocks can be noticed after 5 s.
    // Capturing path by reference is fine because the future joins that thread before the loop
    // variable goes out of scope.
    auto read = std::async(std::launch::async, [&] { return ReadSipAccount(path); });
    if (read.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
      // Let the reader go, or the test would hang with it.
      const int writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
      // Opening a FIFO for writing without blocking fails when nobody has it open or is opening it
      // for reading, so there may be no descriptor to close. If there is one, closing it gives the
      // waiting reader its end of file.
      if (writer >= 0) close(writer);
      // FAIL returns from the test, and the future's destructor then waits for the thread. The
      // writer above has to come first, or that wait would not end.
      FAIL() << "the open waited";
    }
    const AccountRead got = read.get();
    EXPECT_FALSE(got.account);
    // /dev/zero is normally readable by everybody, yet the message is about the kind of file: that
    // check outranks the one on the mode.
    EXPECT_EQ(got.problem, path + " is no regular file");
  }
  std::string problem;
  // The function is also called directly, to show that the refusal and its wording hold without
  // the account parser. 044 stands for the read bits of group and others, neither of which this
  // FIFO has set.
  EXPECT_FALSE(ReadOwnFile(fifo, 044, 1024, problem));
  EXPECT_EQ(problem, fifo + " is no regular file");
}

// The domain keeps its port, because numbers dialled through the account are completed with it,
// but it loses the parameters.
TEST(SipAccount, DomainOfAnAddress) {
  EXPECT_EQ(SipAddressDomain("sip:alice@sip.example.net"), "sip.example.net");
  EXPECT_EQ(SipAddressDomain("sips:alice@127.0.0.1:15062;transport=tls"),
            "127.0.0.1:15062");
  // An address without a user still has a domain here, although the account parser refuses the
  // same text as an address.
  EXPECT_EQ(SipAddressDomain("sip:example.net"), "example.net");
  // Without a scheme there is no domain to find, and the result is empty.
  EXPECT_EQ(SipAddressDomain("alice"), "");
}

// The file is applied on top of default settings. Some keys replace a field, module lines are
// collected in a list, and other allowed lines are kept as text; BaresipConfig then writes the
// whole configuration from that.
TEST(BaresipConfig, AllowedLinesReplaceOrAddAndTheModulesAreLoadedOnce) {
  ChildSettings settings;
  // An empty result means the file was accepted. The text mixes CR LF with LF and a tab with
  // blanks between key and value, all of which have to be read alike.
  EXPECT_EQ(ApplyUserConfig("# sound card 1\n"
                            "audio_player alsa,plughw:1,0\r\n"
                            "audio_source\talsa,plughw:1,0\n"
                            "\n"
                            "sip_listen 127.0.0.1:15060\n"
                            "net_interface 127.0.0.1\n"
                            "module opus.so\n"
                            "module alsa.so\n"
                            "opus_bitrate 28000\n"
                            "call_max_calls 2\n"
                            "dns_server 127.0.0.1:53\n",
                            settings),
            "");
  EXPECT_EQ(settings.audioPlayer, "alsa,plughw:1,0");
  EXPECT_EQ(settings.audioSource, "alsa,plughw:1,0");
  // The file does not mention audio_alert, so the default stays, even though both other devices
  // were changed.
  EXPECT_EQ(settings.audioAlert, "alsa,default");
  EXPECT_EQ(settings.sipListen, "127.0.0.1:15060");
  // Only lines without a field of their own end up here, word for word and in the file's order. A
  // device line that was copied here as well would appear twice in the configuration.
  EXPECT_EQ(settings.extraConfig,
            "net_interface 127.0.0.1\nopus_bitrate 28000\ncall_max_calls 2\n"
            "dns_server 127.0.0.1:53\n");
  // Stored without ".so", in the file's order. The suffix comes back when the configuration is
  // written.
  EXPECT_EQ(settings.modules, (std::vector<std::string>{"opus", "alsa"}));
  // 4711 is the port of the control connection, which is expected again in the ctrl_tcp_listen
  // line below.
  const std::string config = BaresipConfig(settings, 4711);
  EXPECT_NE(config.find("audio_player alsa,plughw:1,0\n"), std::string::npos);
  // alsa is wanted three times, by two devices and by its own module line, but loaded once. The
  // search text runs across the line ends up to "module_app", so a second alsa anywhere between
  // would break the match.
  EXPECT_NE(config.find("module g711.so\nmodule alsa.so\nmodule opus.so\nmodule_app"),
            std::string::npos)
      << config;
  // The control connection takes commands, so it has to listen on loopback only.
  EXPECT_NE(config.find("ctrl_tcp_listen 127.0.0.1:4711\n"), std::string::npos);
  // The account comes over the control connection, not from a file.
  EXPECT_EQ(config.find("account.so"), std::string::npos);
}

// Whatever is not on the list is refused, including names baresip does know. The message repeats a
// key or module only when it is an allowed one, or rtp_timeout, which has its own hint.
TEST(BaresipConfig, EveryOtherLineIsRefusedByItsNumberAlone) {
  // Module names are compared whole, suffix included: "opus" without ".so" is refused although
  // opus.so may be loaded, and so is a path.
  const std::vector<Refused> cases = {
      // Modules that take commands, answer or record calls, and their settings.
      {"net_interface lo\nmodule cons.so\n",
       "line 2 loads a module that baresip-config may not load (see the README)"},
      {"module httpd.so\n",
       "line 1 loads a module that baresip-config may not load (see the README)"},
      {"module mqtt.so\n",
       "line 1 loads a module that baresip-config may not load (see the README)"},
      {"module ctrl_dbus.so\n",
       "line 1 loads a module that baresip-config may not load (see the README)"},
      {"module stdio.so\n",
       "line 1 loads a module that baresip-config may not load (see the README)"},
      {"module menu.so\n",
       "line 1 loads a module that baresip-config may not load (see the README)"},
      {"module echo.so\n",
       "line 1 loads a module that baresip-config may not load (see the README)"},
      {"module sndfile.so\n",
       "line 1 loads a module that baresip-config may not load (see the README)"},
      {"module /tmp/evil.so\n",
       "line 1 loads a module that baresip-config may not load (see the README)"},
      {"module opus\n",
       "line 1 loads a module that baresip-config may not load (see the README)"},
      {"module_app ctrl_tcp.so\n",
       "line 1 is no setting that baresip-config may hold (see the README)"},
      {"module_tmp account.so\n",
       "line 1 is no setting that baresip-config may hold (see the README)"},
      {"\n# x\nhttp_listen 127.0.0.1:8000\n",
       "line 3 is no setting that baresip-config may hold (see the README)"},
      {"cons_listen 127.0.0.1:5555\n",
       "line 1 is no setting that baresip-config may hold (see the README)"},
      {"mqtt_broker_host 127.0.0.1\n",
       "line 1 is no setting that baresip-config may hold (see the README)"},
      {"ctrl_tcp_listen 0.0.0.0:4444\n",
       "line 1 is no setting that baresip-config may hold (see the README)"},
      {"module_path /tmp\n",
       "line 1 is no setting that baresip-config may hold (see the README)"},
      {"S3cretPW-h1\n",
       "line 1 is no setting that baresip-config may hold (see the README)"},
      // A device's module is loaded for it: only a sound module.
      {"audio_player httpd,x\n",
       "line 1 names a sound device of no sound module baresip-config may load"},
      {"audio_alert alsa,default\naudio_source cons,x\n",
       "line 2 names a sound device of no sound module baresip-config may load"},
      {"audio_player\n", "line 1 gives audio_player no value"},
      {"sip_listen a\x1b[2Jb\n", "line 1 holds a control character"},
      {"audio_player alsa,a\naudio_alert alsa,b\naudio_player alsa,c\n",
       "lines 1 and 3 both set audio_player"},
      {"module opus.so\n\nmodule opus.so\n", "lines 1 and 3 both load opus.so"},
      // The account's silence_timeout is baresip's rtp_timeout.
      {"rtp_timeout 60\n",
       "line 1 sets rtp_timeout: give silence_timeout in sip-account"},
  };
  ChildSettings settings;
  // Gives the settings something to lose. With untouched defaults, a refusal that wrongly cleared
  // the extra lines would go unnoticed.
  ASSERT_EQ(ApplyUserConfig("net_interface 127.0.0.1\n", settings), "");
  // A copy to compare with, as one settings object goes through all the cases; a change that
  // slipped through would also show in the cases after it.
  const ChildSettings before = settings;
  for (const Refused& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ApplyUserConfig(c.text, settings), c.problem);
    // A refused file leaves the settings as they were.
    EXPECT_EQ(settings.extraConfig, before.extraConfig);
    EXPECT_EQ(settings.audioPlayer, before.audioPlayer);
    // The same for modules: in the opus.so case the first line is allowed and only the second one
    // fails.
    EXPECT_TRUE(settings.modules.empty());
  }
}

// A reason is looked at by its code if it starts with one and by its text if not. Each yields a
// full sentence, a short form for narrow places and a mark for trouble with the login.
TEST(SipTrouble, ARegistrationsTroubleIsSaidInWordsWithItsCodeAndInBrief) {
  struct Case {
    std::string reason;
    std::string words;
    std::string brief;
    // True for 401, 403 and 407, where user or password is at fault. An unknown account (404) does
    // not set it.
    bool account;
  };
  // A code without wording of its own still shows in the short form, as "error 503", while an
  // unknown text gives plain "error". Colour codes and the bell character are removed before a
  // reason is quoted.
  const std::vector<Case> cases = {
      {"401 Unauthorized",
       "The SIP account was refused (401 Unauthorized): wrong user or password.",
       "wrong login", true},
      {"403 Forbidden",
       "The SIP account was refused (403 Forbidden): wrong user or password.",
       "wrong login", true},
      {"407 Proxy Authentication Required",
       "The SIP account was refused (407): wrong user or password.", "wrong login", true},
      {"404 Not Found", "The registrar knows no such SIP account (404 Not Found).",
       "no account", false},
      {"408 Request Timeout", "The SIP registrar did not answer (408 Request Timeout).",
       "no answer", false},
      {"Connection timed out", "The SIP registrar did not answer.", "no answer", false},
      {"503 Service Unavailable",
       "The SIP account could not register (503 Service Unavailable).", "error 503",
       false},
      {"Network is unreachable",
       "No network: the SIP account cannot register (Network is unreachable).",
       "no network", false},
      {"Protocol not supported",
       "No network: the SIP account cannot register (Protocol not supported).",
       "no network", false},
      {"Connection refused", "The SIP registrar refused the connection: is it running?",
       "server down", false},
      {"Destination address required",
       "The SIP registrar's name was not found (no DNS answer).", "no DNS name", false},
      {"", "The SIP account could not register.", "error", false},
      {"\x1b[31mSomething odd\x1b[;m\x07",
       "The SIP account could not register: Something odd.", "error", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    const RegistrationTrouble trouble = TroubleOfRegistration(c.reason);
    EXPECT_EQ(trouble.words, c.words);
    EXPECT_EQ(trouble.brief, c.brief);
    EXPECT_EQ(trouble.account, c.account);
    // Both forms have to fit their width, and the sentence includes text sent by the registrar.
    // The 407 row quotes the code without its long phrase.
    EXPECT_LE(trouble.words.size(), kTroubleWidth);
    EXPECT_LE(trouble.brief.size(), kBriefWidth);
  }
}

// What baresip wrote before it stopped is searched for a known cause, and the message then points
// to the setting that can cure it. If no cause is known, the error text itself is quoted.
TEST(SipTrouble, WhyBaresipStoppedIsSaidWithoutItsColourCodes) {
  // The address in use leads to two errors in red, then to an ordinary closing line. Colour codes
  // also stand at the start of the line after the one they belong to, so they cannot be used to
  // tell where a line ends.
  const std::string inUse =
      "baresip v1.0.0 Copyright (C) 2010 - 2020 Alfred E. Heggestad et al.\n"
      "Local network address:  IPv4=lo|127.0.0.1 \n"
      "\x1b[31mua: SIP Transport failed: Address already in use\n"
      "\x1b[;m\x1b[31mua: init failed (Address already in use)\n"
      "\x1b[;mua: stop all (forced=1)\n";
  EXPECT_EQ(TroubleOfStart(inUse, "127.0.0.1:15060"),
            "baresip cannot listen for SIP on 127.0.0.1:15060: another program uses it "
            "(see sip_listen in baresip-config)");
  // Without a listen address from the settings the message names port 5060, the standard port for
  // SIP.
  EXPECT_EQ(TroubleOfStart(inUse, ""),
            "baresip cannot listen for SIP on port 5060: another program uses it (see "
            "sip_listen in baresip-config)");
  EXPECT_EQ(TroubleOfStart("net: lo: could not get IPv4 address (No such device)\n"
                           "\x1b[31mnet: lo: could not get network address\n\x1b[;m",
                           ""),
            "baresip found no network address to use (see net_interface in "
            "baresip-config)");
  // The quoted text is the line in red, which \x1b[31m opens. Neither the first line nor the last
  // one is the cause, so taking either would mislead the user.
  EXPECT_EQ(TroubleOfStart("starting\n\x1b[31mmodule: foo.so: cannot open\n"
                           "\x1b[;mua: stop all (forced=1)\n",
                           ""),
            "baresip stopped at start: module: foo.so: cannot open");
  // No output at all still gives a sentence, without a dangling colon.
  EXPECT_EQ(TroubleOfStart("", ""), "baresip stopped at start");
  // A tab becomes a blank, the character set sequence \x1b(B goes as the colours do, and blanks
  // and line ends at the end are trimmed.
  EXPECT_EQ(PlainText("\x1b[31mred\x1b[;m and\tplain\x1b(B \r\n"), "red and plain");
}

// baresip running without a network address: its start's line names none,
// and no change of address has come since.
TEST(SipTrouble, NoNetworkAddressIsToldFromWhatBaresipWrote) {
  const std::string start = "baresip v1.0.0 Copyright (C) 2010 - 2020\n";
  const struct {
    std::string output;
    // True needs the address line to be there and to be empty. Output without that line says
    // nothing about the network, so it counts as false.
    bool none;
  } cases[] = {
      {start + "Local network address:  \naucodec: PCMU/8000/1\nbaresip is ready.\n",
       true},
      {start + "Local network address:  ", true},
      {start + "Local network address:  IPv4=lo|127.0.0.1 \nbaresip is ready.\n", false},
      {start + "Local network address:   IPv6=eth0|fe80::1\n", false},
      {start + "Local network address:  \nIP-address changed: 192.0.2.7:0\n", false},
      {start + "baresip is ready.\n", false},
      {"", false},
  };
  // The second case stops right after the colon without a line end, so unfinished output is judged
  // too. An IPv6 address alone counts as an address, and a later "IP-address changed" line
  // outweighs the empty one at the start.
  for (const auto& c : cases) EXPECT_EQ(NoNetworkAddress(c.output), c.none) << c.output;
}

}  // namespace
}  // namespace tavlik::sip
