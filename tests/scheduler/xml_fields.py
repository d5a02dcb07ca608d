# Prints every element of an XML document as one line: its path of local
# names, its attributes and its text, sorted, so that two documents holding
# the same values in another order print the same lines.
import sys
import xml.etree.ElementTree as ET


def walk(element, path, out):
    tag = element.tag.split('}')[-1]
    here = path + '/' + tag
    attrs = ','.join('%s=%s' % kv for kv in sorted(element.attrib.items()))
    text = (element.text or '').strip() if len(element) == 0 else ''
    out.append('%s[%s]=%s' % (here, attrs, text))
    for child in element:
        walk(child, here, out)


lines = []
walk(ET.parse(sys.argv[1]).getroot(), '', lines)
print('\n'.join(sorted(lines)))
