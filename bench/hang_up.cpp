// A dial given up on a real software modem (tests/iaxmodem/modem_pair.sh:
// modem A dials modem B over IAX2): ESC while modem B rings, in the dial
// wait and at the lift-phone prompt. Times from the ESC to the hang-up
// command at modem A (the far modem's ringing ends once A takes it), to
// A's answer to it, and to the whole main list again; then modem B must
// ring no more. Needs root for the pair's namespaces; says so otherwise.
#include "bench_support.h"
#include "modem_pair.h"

using namespace tavlik::bench;

namespace {

constexpr int kRoundsEach = 3;

struct Round {
  double command = 0;   // ESC to "ATH0" at modem A, ms
  double answered = 0;  // ESC to modem A's OK to it, ms
  double mainList = 0;  // ESC to the main list, ms
};

// The main list again, nothing of the dial left on row 25.
bool MainListBack(const TerminalSession& s) {
  const std::string status = s.RowText(25);
  return s.RowText(10).find(kMainTitle) != std::string::npos &&
         status.find("Hanging up") == std::string::npos &&
         status.find(kLiftPhone) == std::string::npos &&
         status.find("Dialing...") == std::string::npos;
}

// One dial of modem B, given up with ESC in the dial wait or at the prompt.
Round GiveUpOneDial(TerminalSession& s, ModemSim& relay, ModemLine& b, bool atPrompt) {
  const std::size_t sentMark = relay.Received().size();
  const std::size_t answerMark = relay.Sent().size();
  const std::size_t ringMark = b.got.size();
  s.Type(keys::kEnter);
  // Each preparing command's wait is cut short once modem A has it.
  const std::size_t at = CutCommandWaits(
      s, [&] { return relay.Received(); }, PreparationLines(), sentMark);
  if (!s.WaitUntil([&] { return relay.Received().find("\r\r", at) != std::string::npos; },
                   20s))
    Fail("the dial never went out", &s);
  const std::size_t dialEnd = relay.Received().find("\r\r", at) + 2;
  if (!b.WaitFor("RING", 1, ringMark, 30s)) Fail("modem B never rang: " + b.got, &s);
  if (atPrompt) {
    s.Type(keys::kEnter);
    if (!s.WaitForRow(25, kLiftPhone, 10s)) Fail("lift-phone prompt", &s);
  } else if (s.RowText(25).find("Dialing...") == std::string::npos) {
    Fail("the dial wait was over before modem B rang", &s);
  }

  const auto esc = Clock::now();
  s.Type(keys::kEsc);
  Round round;
  if (!s.WaitUntil(
          [&] { return relay.Received().find("ATH0\r", dialEnd) != std::string::npos; },
          10s))
    Fail("modem A never got the hang-up command: " + relay.Received(), &s);
  round.command = Millis(Clock::now() - esc);
  // Modem A's echo of the dial, then of the hang-up command, then its OK.
  const auto answered = [&] {
    const std::string sent = relay.Sent();
    const std::size_t dial = sent.find("ATDT", answerMark);
    const std::size_t echo = sent.find("ATH0", dial);
    return dial != std::string::npos && echo != std::string::npos &&
           sent.find("OK", echo) != std::string::npos;
  };
  if (!s.WaitUntil(answered, 10s)) Fail("modem A never answered: " + relay.Sent(), &s);
  round.answered = Millis(Clock::now() - esc);
  if (!s.WaitUntil([&] { return MainListBack(s); }, 10s)) Fail("main list", &s);
  round.mainList = Millis(Clock::now() - esc);
  if (relay.Received().find("+++", dialEnd) != std::string::npos)
    Fail("\"+++\" went to a modem that was not online", &s);

  // Modem B rings every 5 s while called; and a modem takes no call for
  // 5 s after its own hang-up.
  const std::size_t released = b.got.size();
  if (b.WaitFor("RING", 1, released, 7s)) Fail("modem B still rings", &s);
  return round;
}

void Report(const std::string& name, const std::vector<Round>& rounds) {
  std::vector<double> command, answered, mainList;
  for (const Round& r : rounds) {
    command.push_back(r.command);
    answered.push_back(r.answered);
    mainList.push_back(r.mainList);
  }
  Figure(name + "_command", Median(command), "ms");
  Figure(name + "_answer", Median(answered), "ms");
  Figure(name + "_main_list", Median(mainList), "ms", "<= 1500");
  Figure(name + "_main_list_max", Quantile(mainList, 1.0), "ms", "<= 1500");
}

}  // namespace

int main() {
  ModemPair pair;
  if (!pair.skip_reason().empty()) {
    std::printf("hang_up skipped: %s\n", pair.skip_reason().c_str());
    return 0;
  }
  if (!pair.up()) Fail(pair.failure());
  ModemLine b(pair.b().c_str());
  if (!b.open_ok()) Fail("modem B cannot be opened");

  ScratchDir relayDir;
  ModemSim relay(relayDir.path(), {}, {"--relay", pair.a()});
  const std::string list = ListFileBytes({{"Far modem", "modem B", "555-1234", 0}});
  Dialer d(list, DefaultSettingsBytes(), {"--com1", relay.link().string()});
  TerminalSession& s = *d.s;
  if (!s.WaitForRow(10, kMainTitle, 10s)) Fail("main list", &s);
  s.Settle();

  std::vector<Round> dialWait, prompt;
  for (int i = 0; i < kRoundsEach; ++i) {
    dialWait.push_back(GiveUpOneDial(s, relay, b, false));
    prompt.push_back(GiveUpOneDial(s, relay, b, true));
  }
  Report("hang_up_dial_wait", dialWait);
  Report("hang_up_prompt", prompt);
  return 0;
}
