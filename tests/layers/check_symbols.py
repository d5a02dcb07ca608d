#!/usr/bin/env python3
"""The walls by symbol: a library may refer only to symbols of its own and of
the libraries it links, directly or through them. An include case cannot see a
lower library that declares a higher one's function itself; its object files
do: the symbol stays undefined in the lower library and is defined only above.

usage: check_symbols.py NM LAYER=ARCHIVE=DEP|DEP...=PRIVATE|PRIVATE... [--plant LAYER=OBJECT]...

Each LAYER argument names a library, its archive, the libraries it links
(others than ours are ignored) and those of them it links privately: a
private link is the layer's own, shown to no layer above it. --plant adds an object file to a layer, so a
case can show that a crossing fails. Exits 1 and names each crossing."""
import subprocess
import sys


def read_symbols(nm, files):
    """Defined (strong, weak) and undefined global symbols of archives or objects."""
    strong, weak, undefined = set(), set(), set()
    out = subprocess.run([nm, '-g', '-P'] + files, check=True,
                         capture_output=True, text=True).stdout
    for line in out.splitlines():
        fields = line.split()
        # Member headers ("lib.a[x.o]:") have no type field.
        if len(fields) < 2 or line.endswith(':'):
            continue
        name, kind = fields[0], fields[1]
        if kind in 'Uwv':
            undefined.add(name)
        elif kind in 'WV':
            weak.add(name)
        else:
            strong.add(name)
    return strong, weak, undefined


def demangle(names):
    out = subprocess.run(['c++filt'], input='\n'.join(names), capture_output=True, text=True)
    return out.stdout.splitlines() if out.returncode == 0 else list(names)


def parse_layer(arg):
    """LAYER=ARCHIVE=DEP|DEP...[=PRIVATE|PRIVATE...] as
    (LAYER, (ARCHIVE, [DEP...], {PRIVATE...}))."""
    name, archive, deps, *private = arg.split('=', 3)
    split = lambda text: [d for d in text.split('|') if d]
    return name, (archive, split(deps), set(split(private[0]) if private else []))


def layer_reach(layers):
    """Each layer with itself, every layer it links and what those show above
    them: all they link, directly or through them, but their private links."""
    shown = {}

    def shown_of(name):
        if name not in shown:
            shown[name] = {name}
            _, deps, private = layers[name]
            for dep in deps:
                if dep in layers and dep not in private:
                    shown[name] |= shown_of(dep)
        return shown[name]

    reach = {}
    for name, (_, deps, _) in layers.items():
        reach[name] = {name}
        for dep in deps:
            if dep in layers:
                reach[name] |= shown_of(dep)
    return reach


def main(argv):
    nm, layers, plants = argv[1], {}, {}
    args = iter(argv[2:])
    for arg in args:
        if arg == '--plant':
            layer, obj = next(args).split('=', 1)
            plants.setdefault(layer, []).append(obj)
            continue
        name, layer = parse_layer(arg)
        layers[name] = layer

    reach = layer_reach(layers)
    symbols = {name: read_symbols(nm, [archive] + plants.get(name, []))
               for name, (archive, _, _) in layers.items()}
    crossings = []
    for name in sorted(layers):
        below = reach[name]
        known = set()
        for other in below:
            known |= symbols[other][0] | symbols[other][1]
        for sym in sorted(symbols[name][2] - known):
            # Only a strong definition counts: weak ones are inline functions and
            # templates every user makes for itself.
            owners = sorted(o for o in layers if o not in below and sym in symbols[o][0])
            if owners:
                crossings.append((name, sym, owners))
    if not crossings:
        print(f'{len(layers)} libraries, no symbol from above')
        return 0
    names = demangle([sym for _, sym, _ in crossings])
    for (name, _, owners), shown in zip(crossings, names):
        print(f'{name} refers to {shown}, defined only in {", ".join(owners)}')
    print(f'{len(crossings)} crossing(s) by symbol')
    return 1


if __name__ == '__main__':
    sys.exit(main(sys.argv))
