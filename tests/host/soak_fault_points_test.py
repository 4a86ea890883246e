"""scripts/soak's fault points that must reach the path they name: every kind that reads its
device split on its line and behind a serial server, and noise laid on each request of a poll
of several in a point of its own (as many as the sound unit's poll answered), none on a kind
whose poll sends one request or whose reply carries no check; and devsim's end lines, which
say whether the noise met its request; a reply cut with its rest late on each request of a
poll that goes on after a failed one, held to read as noise on the same request."""
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from soak_module import soak  # noqa: E402


class FaultPoints(unittest.TestCase):
    def setUp(self):
        # (name, has a TCP form, names its type, its poll reads the device)
        self.kinds = [("multi", False, True, True), ("single", False, True, True),
                      ("unchecked", False, True, True), ("outputs", False, True, False)]
        soak.CHECKED.clear()
        soak.CHECKED.update({"multi": "crc16", "single": "sum", "outputs": "xor"})
        soak.ONE_REQUEST.clear()
        soak.ONE_REQUEST.add("single")
        soak.SERVER.clear()
        soak.SERVER.update({"multi", "single", "unchecked", "outputs"})
        soak.POLL_REQUESTS.clear()
        soak.POLL_REQUESTS.update({"multi": 3})
        soak.LATE.clear()
        soak.REFUSE_FAILS.clear()
        soak.READS.clear()

    def test_split_on_each_form_and_noise_on_each_request(self):
        groups, _, _, net = soak.plan(self.kinds, 0, 0.0)
        serial = [a for g in groups for a in g]
        for k in ("multi", "single", "unchecked"):
            self.assertIn(k + "+split", serial)
            self.assertIn(k + ":server+split", net)
        self.assertNotIn("outputs+split", serial, "a poll that reads no answer shows no split")
        self.assertEqual(["multi+noise@1", "multi+noise@2", "multi+noise@3"],
                         sorted(a for a in serial if "+noise@" in a))
        self.assertIn("single+noise", serial)
        self.assertFalse([a for a in serial if a.startswith("unchecked+noise")])

    def test_a_reply_cut_late_on_each_request_of_a_poll_that_goes_on(self):
        soak.LATE.update({"multi", "single", "failing"})
        soak.REFUSE_FAILS.add("failing")
        soak.CHECKED["failing"] = "sum"
        soak.POLL_REQUESTS["failing"] = 2
        groups, _, _, net = soak.plan(self.kinds + [("failing", False, True, True)], 0, 0.0)
        serial = [a for g in groups for a in g]
        self.assertEqual(["multi+cutlate@1", "multi+cutlate@2", "multi+cutlate@3"],
                         sorted(a for a in serial if "cutlate" in a),
                         "none where the poll ends at the failed request or sends one request")
        self.assertFalse([a for a in net if "cutlate" in a], "on the unit's line only")

    def test_the_last_reply_cut_late_once_where_a_failed_request_ends_the_poll(self):
        soak.LATE.update({"multi", "single", "failing"})
        soak.REFUSE_FAILS.add("failing")
        soak.CHECKED["failing"] = "sum"
        soak.POLL_REQUESTS["failing"] = 2
        soak.READS.clear()
        soak.READS.update({k: {"V(1)": 1} for k in ("multi", "single", "failing")})
        groups, _, _, _ = soak.plan(self.kinds + [("failing", False, True, True)], 0, 0.0)
        once = sorted(a for g in groups for a in g if "cutlateonce" in a)
        self.assertEqual(["failing+cutlateonce@2", "single+cutlateonce@1"], once)
        for a in once:
            self.assertIn([a], groups, "each alone on a host, polling back to back")

    def test_a_cut_reply_reads_as_noise_on_the_same_request(self):
        def host(cut_wrong, cut_states, noise_wrong=("Ibat(3)",), spared=False):
            return {"at_reads": {("multi", "noise@2"): ("[P1-multi-noise2]", [0, 0], set(noise_wrong), spared),
                                 ("multi", "cutlate@2"): ("[P2-multi-cutlate2]", cut_states, set(cut_wrong), False)}}
        cases = [
            ("the same request failed", host({"Ibat(3)"}, [0, 0]), 0),
            ("a later request read the rest", host({"Ibat(3)", "Vout(4)"}, [0, 0]), 1),
            ("no answer where the noise point reads", host(set(), [0, 2]), 1),
            ("the noise met no data to change", host({"Vout(4)"}, [0, 0], (), True), 0),
        ]
        for what, h, failures in cases:
            problems = []
            soak.check_cut_late([h], problems)
            self.assertEqual(failures, len(problems), "%s: %s" % (what, problems))
            if problems:
                self.assertIn("[P2-multi-cutlate2]", problems[0])

    def test_end_lines_say_whether_the_noise_met_its_request(self):
        with tempfile.TemporaryDirectory() as work:
            sim = soak.Devsim.__new__(soak.Devsim)
            sim.log = os.path.join(work, "devsim.txt")
            with open(sim.log, "w") as f:
                f.write("ready\nend 0 multi requests=9 answers=9 distinct=3 faulted=0\n"
                        "end 1 multi requests=7 answers=7 distinct=3 faulted=3\n")
            self.assertEqual({0: {"requests": 9, "answers": 9, "distinct": 3, "faulted": 0},
                              1: {"requests": 7, "answers": 7, "distinct": 3, "faulted": 3}}, sim.ends())
            self.assertEqual({0: 9, 1: 7}, sim.requests())


if __name__ == "__main__":
    sys.exit(0 if unittest.main(exit=False).result.wasSuccessful() else 1)
