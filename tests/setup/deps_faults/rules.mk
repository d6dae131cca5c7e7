# The fixture's make rules: cmake with Ninja, and g++.
build:
	cmake -G Ninja -S . -B build
	g++ --version
