"""scripts/soak's channel codes of one host: devsim gives a network form the code 0x200000 plus
its port, and a TCP and a UDP port may get one number; the host would then leave the second
point out ("is the port that ... uses"). Each channel of a host gets a code of its own."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from soak_module import soak  # noqa: E402


class ChannelCodes(unittest.TestCase):
    def test_each_channel_of_a_host_gets_a_code_of_its_own(self):
        cases = [
            ("a TCP and a UDP port of one number",
             [{"def": "127.0.0.1:42517", "chtype": "0x20A615"}, {"def": "u127.0.0.1:42517", "chtype": "0x20A615"}]),
            ("a spare code another channel already has",
             [{"def": "127.0.0.1:40000", "chtype": "0x209C40"}, {"def": "u127.0.0.1:40000", "chtype": "0x209C40"},
              {"def": "127.0.0.1:65535", "chtype": "0x20FFFF"}]),
            ("serial channels beside network ones",
             [{"def": "pts/5:9600,N,8,1", "chtype": "0x100005"}, {"def": "127.0.0.1:5", "chtype": "0x200005"},
              {"def": "u127.0.0.1:5", "chtype": "0x200005"}]),
        ]
        for what, devices in cases:
            with self.subTest(what):
                codes = soak.channel_codes(devices + [{"kind": "snmp", "addrtext": "udp:127.0.0.1:161"}])
                self.assertEqual(len({d["def"] for d in devices}), len(codes))
                self.assertEqual(len(codes), len(set(codes.values())), codes)
                for d in devices:
                    # The first channel of a code keeps it; every code stays of its channel's kind.
                    self.assertEqual(int(d["chtype"], 16) & 0xF00000, codes[d["def"]] & 0xF00000)
                self.assertEqual(int(devices[0]["chtype"], 16), codes[devices[0]["def"]])

    def test_the_site_file_names_the_chosen_codes(self):
        import tempfile
        devices = [{"kind": "modbus-th", "form": None, "fault": None, "type": "0x1200", "def": d, "chtype": "0x20A615"}
                   for d in ("127.0.0.1:42517", "u127.0.0.1:42517")]
        with tempfile.TemporaryDirectory() as work:
            path = os.path.join(work, "site.ini")
            soak.write_site(path, devices, 0)
            text = open(path).read()
        chtypes = [line.split("=")[1].strip() for line in text.splitlines() if line.startswith("chtype")]
        self.assertEqual(2, len(chtypes))
        self.assertEqual(2, len(set(chtypes)), text)


if __name__ == "__main__":
    sys.exit(0 if unittest.main(exit=False).result.wasSuccessful() else 1)
