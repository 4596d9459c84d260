#!/usr/bin/env python3
"""DurarorEdava.exe of the fake store component: records its argv as one JSON
line in <machine root>/fake-components/store.log and exits."""
import json
import os
import sys

log_dir = os.path.join(os.environ["KELVARS_MACHINE_ROOT"], "fake-components")
os.makedirs(log_dir, exist_ok=True)
with open(os.path.join(log_dir, "store.log"), "a", encoding="utf-8") as f:
    f.write(json.dumps({"argv": sys.argv[1:]}) + "\n")
