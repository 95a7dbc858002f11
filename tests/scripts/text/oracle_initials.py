# The python twin of my-initials.zv: the number's text joined to the character.
print("12B")
print(len("12B"))
print("x-5000000000")
print("Zq")
print("7C!")
print("3D", "D3", "2.5D")
print("1é")
