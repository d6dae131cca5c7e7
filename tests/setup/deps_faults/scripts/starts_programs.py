"""The ways a Python script starts a program by its name. Each kelfixture-* program is in
no row of the table, and the check must name it; the rest it must pass."""
import os
import subprocess
import sys
from subprocess import check_output

TOOL = os.environ.get("KEL_TOOL", "kelfixture-env-default")
TIDY = "kelfixture-constant"


def run(*command):
    return subprocess.run(command, check=True, capture_output=True, text=True).stdout


def main():
    subprocess.run(["kelfixture-run", "--version"], check=True)
    subprocess.Popen(["kelfixture-popen"] + sys.argv[1:]).wait()
    check_output(("kelfixture-check-output", "-v"))
    run(TOOL, "--list")
    subprocess.call([TIDY])
    os.system("kelfixture-system --quiet | sort")
    subprocess.run("kelfixture-shell-run -q", shell=True)
    os.execvp("kelfixture-execvp", ["kelfixture-execvp"])
    # Passed: in the table, computed, or the project's own script.
    subprocess.run(["cmake", "--version"])
    subprocess.run([sys.executable, "-c", "pass"])
    subprocess.run(["./own_script.sh"])


if __name__ == "__main__":
    main()
