class Node:
    __slots__ = ("left", "right", "value")
    def __init__(self, left, right, value):
        self.left = left
        self.right = right
        self.value = value

def build(depth):
    if depth == 0:
        return Node(None, None, 1)
    return Node(build(depth - 1), build(depth - 1), depth)

def walk(node):
    if node.left is None:
        return node.value
    return node.value + walk(node.left) + walk(node.right)

root = build(20)
print(walk(root))
