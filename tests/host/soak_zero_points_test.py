"""scripts/soak's points of a dead unit that answers every request with a lone 0x00 ("+zero"):
each kind that reads a serial line served so beside a silent twin, ten to a host; a zero point
whose unit took more requests a poll than its silent twin fails, as does an alarm output that
reports its message sent on a lone zero, or whose sound twin does not."""
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from soak_module import soak  # noqa: E402


class Served:
    """A devsim as check_zero sees it: the requests each of its devices took."""

    def __init__(self, took):
        self.took = took

    def requests(self):
        return self.took


def point(sid, kind, fault, sim, index):
    return {"sid": sid, "kind": kind, "fault": fault, "form": None, "pts": "/dev/pts/1",
            "label": "P%d-%s-%s" % (sid, kind, fault), "served": (sim, index)}


class ZeroPoints(unittest.TestCase):
    def test_every_kind_zero_and_silent_ten_to_a_host(self):
        names = ["k%d" % i for i in range(12)]
        groups = soak.plan_zero(names)
        args = [a for g in groups for a in g]
        self.assertEqual(sorted(args), sorted([k + "+zero" for k in names] + [k + "+silence" for k in names]))
        self.assertTrue(all(len(g) <= soak.SERIAL_PORTS for g in groups))

    def check(self, zero_took, silent_took, polls=3, twin=True):
        sim = Served({0: zero_took, 1: silent_took})
        points = [point(1, "unit", "zero", sim, 0)]
        if twin:
            points.append(point(2, "unit", "silence", sim, 1))
        host = {"points": points, "results": {1: [None] * polls, 2: [None] * polls}}
        problems = []
        soak.check_zero([host], problems)
        return problems

    def test_a_zero_point_costs_no_more_than_silence(self):
        self.assertEqual([], self.check(6, 6))
        self.assertEqual([], self.check(3, 6))  # a handler that ends on the zero sooner
        self.assertEqual(1, len(self.check(7, 6)))
        self.assertEqual(1, len(self.check(2, 2, twin=False)), "without a silent twin nothing holds it")

    def test_an_alarm_output_never_reports_a_message_sent_on_a_lone_zero(self):
        def run(zero_result, sound_result):
            with tempfile.TemporaryDirectory() as work:
                out = os.path.join(work, "sends.txt")
                with open(out, "w") as f:
                    f.write("do [P1-modem-zero] sid 1: command 34 result %d\n" % zero_result)
                    # A handler's own line without its newline in front.
                    f.write("send okdo [P2-modem] sid 2: command 34 result %d\n" % sound_result)

                class Done:
                    returncode = 6
                points = [{"sid": 1, "kind": "modem", "fault": "zero", "label": "P1-modem-zero"},
                          {"sid": 2, "kind": "modem", "fault": None, "label": "P2-modem"}]
                problems = []
                soak.check_zero_sends((None, Done(), out, points), problems)
                return problems

        self.assertEqual([], run(0, 1))
        self.assertEqual(1, len(run(1, 1)), "reported sent on a lone zero")
        self.assertEqual(1, len(run(0, 0)), "the sound unit's send fails: the check shows nothing")


if __name__ == "__main__":
    sys.exit(0 if unittest.main(exit=False).result.wasSuccessful() else 1)
