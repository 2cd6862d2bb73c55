# comment
menu-auto = Automatic — {season} ({effect})

no equals here
key=a=b
  spaced   =   value  
key = later
