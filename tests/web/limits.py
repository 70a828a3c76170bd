"""What a user's machine may lack, made for the browser tests: a memory
limit of the tests' own, and a small file system for a browser's profile.
Both need root; where they cannot be made, the test that asks says why.

    with MemoryLimit(4 << 30) as limit:
        session = limit.start(lambda: browsers.start(...))   # the browser and all it starts, inside
    with SmallDisk(folder, 2 << 30) as disk:
        ... disk.path ...

The memory limit is a group of the kernel's memory controller (cgroup v1,
at /sys/fs/cgroup/memory): past it the kernel ends the group's largest
process, as a system short of memory ends one. The tests' own process
joins the group only while the browser starts, so that every process the
browser starts is in it and the tests are not.
"""

import os
import subprocess
import time

CGROUP = "/sys/fs/cgroup/memory"


def why_not_root():
    """Why these cannot be made here, or None."""
    if not hasattr(os, "geteuid") or os.geteuid() != 0:
        return "needs root (a memory limit of its own, a loop-mounted file system)"
    return None


class MemoryLimit:
    def __init__(self, limit):
        self.limit = limit
        self.path = os.path.join(CGROUP, "trimshift-test-%d-%d" % (os.getpid(), time.monotonic_ns()))

    @staticmethod
    def why_not():
        why = why_not_root()
        if why:
            return why
        if not os.path.isfile(os.path.join(CGROUP, "cgroup.procs")):
            return "no cgroup v1 memory controller at " + CGROUP
        return None

    def __enter__(self):
        os.mkdir(self.path)
        with open(os.path.join(self.path, "memory.limit_in_bytes"), "w") as f:
            f.write(str(self.limit))
        return self

    def _join(self, group):
        with open(os.path.join(group, "cgroup.procs"), "w") as f:
            f.write(str(os.getpid()))

    def start(self, start):
        """start()'s result, whatever it started inside the group."""
        self._join(self.path)
        try:
            return start()
        finally:
            self._join(CGROUP)

    def killed(self):
        """How many times the kernel ended a process of the group."""
        try:
            with open(os.path.join(self.path, "memory.oom_control")) as f:
                for line in f:
                    if line.startswith("oom_kill "):
                        return int(line.split()[1])
        except OSError:
            pass
        return 0

    def __exit__(self, *exc):
        for _ in range(50):
            try:
                with open(os.path.join(self.path, "cgroup.procs")) as f:
                    pids = [int(p) for p in f.read().split()]
                for pid in pids:
                    try:
                        os.kill(pid, 9)
                    except ProcessLookupError:
                        pass
                os.rmdir(self.path)
                return
            except OSError:
                time.sleep(0.2)


class SmallDisk:
    def __init__(self, folder, size):
        self.image = os.path.join(folder, "disk.img")
        self.path = os.path.join(folder, "disk")
        self.size = size

    @staticmethod
    def why_not():
        return why_not_root()

    def __enter__(self):
        os.makedirs(self.path, exist_ok=True)
        with open(self.image, "wb") as f:
            f.truncate(self.size)
        subprocess.run(["mkfs.ext4", "-q", "-F", self.image], check=True)
        subprocess.run(["mount", "-o", "loop", self.image, self.path], check=True)
        os.chmod(self.path, 0o1777)
        return self

    def __exit__(self, *exc):
        for _ in range(50):
            if subprocess.run(["umount", self.path], capture_output=True).returncode == 0:
                break
            time.sleep(0.2)
        os.remove(self.image)
