"""scripts/soak as a module, for the soak's own tests: the script has no .py name, so its source
is run into a module of its own."""
import os
import types

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SOAK_PATH = os.path.join(ROOT, "scripts", "soak")
soak = types.ModuleType("soak")
soak.__file__ = SOAK_PATH
with open(SOAK_PATH, encoding="utf-8") as f:
    exec(compile(f.read(), SOAK_PATH, "exec"), soak.__dict__)
