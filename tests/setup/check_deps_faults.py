"""The deps table check run on a small tree whose Python script starts programs the
table does not name (deps_faults/): it must fail and name each of them with its file,
and pass what the table provides, a program the script computes and its own script.

usage: check_deps_faults.py CHECK FIXTURE
"""
import subprocess
import sys

NAMED = ["kelfixture-run", "kelfixture-popen", "kelfixture-check-output", "kelfixture-env-default",
         "kelfixture-constant", "kelfixture-system", "kelfixture-shell-run", "kelfixture-execvp"]
PASSED = ["tool:cmake", "tool:ninja", "tool:g++", "tool:sort", "own_script", "tool:python", "tool:sys"]


def main():
    check, fixture = sys.argv[1], sys.argv[2]
    result = subprocess.run([sys.executable, check, fixture], capture_output=True, text=True)
    out = result.stdout + result.stderr
    faults = []
    if result.returncode != 1:
        faults.append(f"the check answered {result.returncode}, not 1, on programs the table lacks")
    for name in NAMED:
        if f"tool:{name}  (used in scripts/starts_programs.py:" not in out:
            faults.append(f"the check did not name {name}")
    for word in PASSED:
        if word in out:
            faults.append(f"the check refused {word}, which it should pass")
    if faults:
        print("deps table faults: " + "; ".join(faults) + "\n" + out)
        return 1
    print(f"deps table faults: the check names all {len(NAMED)} programs the script starts")
    return 0


if __name__ == "__main__":
    sys.exit(main())
