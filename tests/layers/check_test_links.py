#!/usr/bin/env python3
"""The walls of the test programs: a test program links the library it tests
and those below it, never one beside or above, so that a test leans on no
higher code and a crossing by prototype in the tested library does not link.

usage: check_test_links.py LAYER=ARCHIVE=DEP|DEP... --program NAME=TESTED=LINK|LINK...
                           [--plant NAME=LIB]...

Each LAYER argument names a library and the libraries it links, as
check_symbols.py takes them. Each --program names a test program, the library
it tests (empty when the table has no row for it) and the libraries it links
(others than ours are ignored). --plant adds a
link to a program, so a case can show that a crossing fails. Exits 1 and names
each crossing."""
import sys

from check_symbols import layer_reach, parse_layer


def main(argv):
    layers, programs, plants = {}, {}, {}
    args = iter(argv[1:])
    for arg in args:
        if arg in ('--program', '--plant'):
            name, rest = next(args).split('=', 1)
            if arg == '--plant':
                plants.setdefault(name, []).append(rest)
            else:
                tested, links = rest.split('=', 1)
                programs[name] = (tested, [lib for lib in links.split('|') if lib])
            continue
        name, layer = parse_layer(arg)
        layers[name] = layer

    reach = layer_reach(layers)
    crossings = []
    for name in sorted(programs):
        tested, links = programs[name]
        if not tested:
            crossings.append(f'{name} has no row in the table of test programs')
            continue
        if tested not in layers:
            crossings.append(f'{name} is said to test {tested}, which is no library of ours')
            continue
        for lib in links + plants.get(name, []):
            if lib in layers and lib not in reach[tested]:
                crossings.append(f'{name} links {lib}, which is neither {tested} nor below it')
    if not crossings:
        print(f'{len(programs)} test programs, each on the library it tests')
        return 0
    for line in crossings:
        print(line)
    print(f'{len(crossings)} crossing(s) by link')
    return 1


if __name__ == '__main__':
    sys.exit(main(sys.argv))
