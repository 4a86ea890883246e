"""scripts/soak's hosts: a point of a kind whose every poll is long (SLOW_KINDS, the JADC0110
link) is polled by a host of its own on each of its forms, so that it lengthens no other point's
cycle; the other serial points go ten at most to a host, their late twins a few, and no host
takes more than ten network points."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from soak_module import soak  # noqa: E402


class Hosts(unittest.TestCase):
    def setUp(self):
        # (name, has a TCP form, names its type, its poll reads the device): two slow kinds
        # among enough others for several hosts.
        self.quick = ["k%02d" % i for i in range(30)]
        self.kinds = [(k, False, True, True) for k in ["jadc0110"] + self.quick + ["jadc0110-end"]]
        names = [k for k, _, _, _ in self.kinds]
        for table in (soak.TCP_ONLY, soak.SNMP, soak.GPIO, soak.ONE_REQUEST, soak.UDP, soak.SERVER, soak.LATE):
            table.clear()
        for table in (soak.RAISES, soak.REFUSE, soak.CHECKED, soak.POLL_REQUESTS):
            table.clear()
        soak.UDP.update(names)
        soak.SERVER.update(names)
        soak.LATE.update(names)
        soak.CHECKED.update({k: "crc16" for k in names})
        soak.POLL_REQUESTS.update({"jadc0110": 3, "k00": 2})
        soak.RAISES.update({k: {"alarm": (set(), None)} for k in names})
        soak.REFUSE.update({"jadc0110": ("ENQ-S", set()), "k01": ("fn3", set())})

    def test_slow_kinds_are_named_by_their_points_on_every_form(self):
        for arg, want in [("jadc0110", True), ("jadc0110-end+noise@2", True), ("jadc0110:server+split", True),
                          ("jadc0110-end:udp+late", True), ("jadc01100", False), ("k00+garbage", False),
                          ("k00:server+split", False)]:
            with self.subTest(arg):
                self.assertEqual(want, soak.slow(arg))

    def test_a_slow_point_polls_alone_and_the_others_ten_at_most_to_a_host(self):
        groups, late_groups, server_late, net = soak.plan(self.kinds, 0, 0.0)
        serial = [a for g in groups for a in g]
        self.assertIn("jadc0110+noise@3", serial)
        self.assertIn("jadc0110-end+garbage", serial)
        for what, gs, most in (("serial", groups, soak.SERIAL_PORTS), ("late", late_groups, soak.LATE_PER_HOST)):
            for g in gs:
                with self.subTest(what, group=g):
                    self.assertLessEqual(len(g), most)
                    if any(soak.slow(a) for a in g):
                        self.assertEqual(1, len(g))
        slow_serial = [a for a in serial if soak.slow(a)]
        self.assertEqual(len(slow_serial), sum(1 for g in groups if any(soak.slow(a) for a in g)))
        self.assertIn(["jadc0110+late"], late_groups)
        self.assertIn(["jadc0110-end:udp+late"], late_groups)
        self.assertIn("jadc0110:server+late", server_late)

        hosts, shared, net_quick, net_slow = soak.share_hosts(groups, net)
        self.assertEqual(sorted(net), sorted(net_quick + net_slow))
        self.assertTrue(net_slow and all(soak.slow(a) for a in net_slow))
        for h in hosts:
            with self.subTest(host=h["n"]):
                self.assertLessEqual(len(h["tcp"]), soak.SERIAL_PORTS)
                if any(soak.slow(a) for a in h["serial"]):
                    self.assertEqual([], h["tcp"], "a slow point's host takes no network point")
                self.assertFalse([a for a in h["tcp"] if soak.slow(a)])
        self.assertEqual(sorted(net_quick), sorted(a for h in hosts for a in h["tcp"]))

    def test_network_points_beyond_ten_a_serial_host_get_hosts_of_their_own(self):
        net = ["k%02d:tcp" % (i % 30) for i in range(95)] + ["jadc0110:udp"]
        hosts, shared, net_quick, net_slow = soak.share_hosts([["k00"], ["jadc0110+garbage"]], net)
        self.assertEqual(["jadc0110:udp"], net_slow)
        self.assertEqual(10, len(shared))
        self.assertEqual(["k00"], shared[0]["serial"])
        self.assertTrue(all(h["serial"] == [] for h in shared[1:]))
        self.assertEqual(95, sum(len(h["tcp"]) for h in shared))
        self.assertTrue(all(len(h["tcp"]) <= soak.SERIAL_PORTS for h in hosts))
        self.assertEqual([], hosts[1]["tcp"])


if __name__ == "__main__":
    sys.exit(0 if unittest.main(exit=False).result.wasSuccessful() else 1)
