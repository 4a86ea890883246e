"""scripts/soak's fault points that must reach the path they name: every kind that reads its
device split on its line and behind a serial server, and noise laid on each request of a poll
of several in a point of its own (as many as the sound unit's poll answered), none on a kind
whose poll sends one request or whose reply carries no check; and devsim's end lines, which
say whether the noise met its request."""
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
