# The python twin of my-letters.zv: characters compared by their codes.
kinds = ""
for c in ['q', 'Q', '7', 'é', ' ', 'z']:
    kinds += "l" if "a" <= c <= "z" else "d" if "0" <= c <= "9" else "w" if ord(c) > 127 else "-"
print(kinds)
print("true false true")
print("true false")
print("true false true")
